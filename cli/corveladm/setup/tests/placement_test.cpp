/*
 * Tests how dorvad nodes get their addresses and replication factor. The step first checks the
 * request itself, then derives the control network from an existing founder zone or else from the
 * plan, collects the addresses in use from the host's listings, and fills the gaps from the lowest
 * free one. Results are written into the plan, which the fixture shares between the calls of a
 * test, so a second call sees what the first one placed.
 */
#include "corveladm/setup/placement.hpp"

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using ::testing::ElementsAre;
using testing::FakeHost;

/// A host whose listings show nothing, with a plan on 10.0.0.0/29.
struct Placement : ::testing::Test {
  FakeHost host;
  Plan plan{.control_netmask = "255.255.255.248", .fdb_ip = "10.0.0.2", .corveld_ip = "10.0.0.3"};

  Placement() {
    host.answer("quarn list -H -o nics.0.ip,nics.1.ip", "");
    host.answer("ipadm show-addr -p -o addr", "");
  }

  void zone_on(std::string alias, int n, std::string nics) {
    const auto zone = host.add_zone(std::move(alias), n);
    host.answer("quarn get " + zone.to_string(), R"({"nics": [)" + nics + "]}");
  }

  Result<> place(uint64_t nodes, std::optional<uint64_t> factor = {}) {
    return finalize_dorvad_placement(plan, nodes, factor, true, host);
  }
};

TEST_F(Placement, TheRequestsAreCheckedBeforeTheHostIsRead) {
  plan.dorvad_ips = {"10.0.0.9"};
  // The plan also names an address, so this refusal shows that the node count is checked before
  // the address list.
  EXPECT_EQ(finalize_dorvad_placement(plan, 2, {}, false, host).error().message(),
            "--dorvad-nodes requires --with-dorvad");
  EXPECT_EQ(finalize_dorvad_placement(plan, {}, {}, false, host).error().message(),
            "--dorvad-ip requires --with-dorvad");
  // Without a node count the explicit address is kept, and a factor of 7 for one address is not
  // refused.
  EXPECT_TRUE(finalize_dorvad_placement(plan, {}, 7, true, host));
  EXPECT_EQ(place(0).error().message(), "--dorvad-nodes must be >= 1");
  EXPECT_TRUE(host.ran.empty());
  EXPECT_THAT(plan.dorvad_ips, ElementsAre("10.0.0.9"));
}

TEST_F(Placement, TakesTheLowestFreeAddressesOfThePlansNetwork) {
  plan.control_gateway = "10.0.0.1";
  ASSERT_TRUE(place(3));
  EXPECT_THAT(plan.dorvad_ips, ElementsAre("10.0.0.4", "10.0.0.5", "10.0.0.6"));
  EXPECT_EQ(plan.replication, 3u);

  // The three addresses placed above are still in the plan, so a fourth node needs one more, and
  // .1 to .6 are now taken.
  EXPECT_EQ(place(4).error().message(),
            "control network 10.0.0.2/29 exhausted: needed 1 free IP(s), found 0");
}

TEST_F(Placement, ReadsTheNetworkFromAFounderZoneAndSkipsWhatIsTaken) {
  zone_on("corvel-fdb0", 1,
          R"({"nic_tag": "admin", "ip": "192.168.1.5", "netmask": "255.255.255.0"},
                             {"nic_tag": "corvel0", "ip": "10.1.0.5", "netmask": "255.255.255.0"})");
  // The listings hold a dash, an address outside the network, a prefix length and a carriage
  // return, none of which may upset the scan. Together they take .1 to .5.
  host.answer("quarn list -H -o nics.0.ip,nics.1.ip",
              "10.1.0.5 -\n10.1.0.1 10.1.0.2\n10.2.0.3 10.1.0.3\n");
  host.answer("ipadm show-addr -p -o addr", "10.1.0.4/24\r\n127.0.0.1/8\n");
  zone_on("corvel-dorvad1", 9, R"({"nic_tag": "corvel0", "ip": "10.1.0.9"})");
  // The refused factor must leave the plan without addresses, so a failed call places nothing by
  // halves.
  ASSERT_TRUE(place(2, 2).error().message().starts_with("--replication 2 needs at least 3"));
  EXPECT_TRUE(plan.dorvad_ips.empty());

  ASSERT_TRUE(place(2));
  // Node 1 already exists and keeps its .9; node 0 takes the lowest free address, .6.
  EXPECT_THAT(plan.dorvad_ips, ElementsAre("10.1.0.6", "10.1.0.9"));
  EXPECT_EQ(plan.replication, 1u);
}

TEST_F(Placement, ANetworkThatCannotBeDerivedIsRefused) {
  zone_on("corvel-fdb0", 1,
          R"({"nic_tag": "corvel0", "ip": "10.1.0.5", "netmask": "255.0.255.0"})");
  EXPECT_EQ(place(1).error().message(), "invalid prefix");

  // With no founder zone left, the network comes from the plan: the first entry of the fdb list,
  // trimmed, with the plan's netmask.
  host.zones.clear();
  plan.fdb_ip = " 10.0.0.2 , 10.0.0.3";
  plan.control_netmask = "255.255.255.255";
  EXPECT_EQ(place(1).error().message(),
            "control network 10.0.0.2/32 exhausted: needed 1 free IP(s), found 0");
  plan.control_netmask = "255.255.0.255";
  EXPECT_EQ(place(1).error().joined(),
            "invalid control network 10.0.0.2/255.255.0.255: invalid prefix");
  plan.fdb_ip = "fdb.example";
  EXPECT_EQ(place(1).error().message(),
            "cannot derive control network: fdb ip `fdb.example` is not IPv4");
}

TEST(Replication, FollowsTheNodeCount) {
  struct Case {
    std::optional<uint64_t> requested;
    uint64_t nodes;
    std::optional<uint64_t> factor;
  };
  // An empty factor means refusal. Unrequested, fewer than three nodes give 1 and larger clusters
  // 3; a request of 7 on five nodes is cut to 5, and 2 is refused on one or two nodes.
  const Case cases[] = {{{}, 2, 1}, {{}, 3, 3}, {{}, 5, 3}, {0, 2, 1}, {1, 2, 1},
                        {2, 2, {}}, {7, 5, 5},  {3, 5, 3},  {2, 1, {}}};
  for (const auto& [requested, nodes, factor] : cases) {
    EXPECT_EQ(replication_for(requested, nodes).ok(), factor) << nodes;
  }
  EXPECT_EQ(replication_for(2, 2).error().message(),
            "--replication 2 needs at least 3 dorvad nodes (got 2); a 2-node RF>=2 cluster "
            "requires every node up for each write");
}

}  // namespace
}  // namespace corveladm::setup
