/*
 * Checks the choice of two unused IPv4 addresses for the replacement FDB and corveld zones.
 * Addresses already in the plan, and that of the DNS edge when given, count as used; the search
 * then walks upwards through the infra range, or through the /24 of the control addresses when
 * there is no range. The first tests cover the pair as a whole, the last one the single-address
 * search beneath it.
 */
#include "corveladm/setup/pivot_addresses.hpp"

#include <gmock/gmock.h>

namespace corveladm::setup {
namespace {

using ::testing::HasSubstr;

Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}

std::optional<std::pair<Ipv4Addr, Ipv4Addr>> range(std::string_view start, std::string_view end) {
  return std::pair{ip(start), ip(end)};
}

struct Case {
  const char* name;
  Plan plan;
  std::string fdb;
  std::string corveld;
};

TEST(PlanPivotAddresses, PicksTheLowestFreePairClearOfThePlan) {
  // The pair need not be adjacent: with .3 and .4 used, the walk from .2 gives .2 and then .5.
  // Host 1 is passed over even when free. In the last case .2 to .7 are used, and the texts that
  // are no addresses are ignored instead of failing.
  const Case cases[] = {
      {"next to the founders",
       {.fdb_ip = "10.1.2.3", .corveld_ip = "10.1.2.4"},
       "10.1.2.2",
       "10.1.2.5"},
      {"never host 1", {.fdb_ip = "10.1.2.2", .corveld_ip = ""}, "10.1.2.3", "10.1.2.4"},
      {"in the infra range",
       {.fdb_ip = "10.1.2.10",
        .corveld_ip = "10.1.2.11",
        .infra_range = range("10.1.2.10", "10.1.2.20")},
       "10.1.2.12",
       "10.1.2.13"},
      {"past every zone and the global zone",
       {.fdb_ip = "10.1.2.2",
        .corveld_ip = "10.1.2.3",
        .dorvad_ips = {"10.1.2.4", "not an address"},
        .host_private = EtherstubNet{.gz_address = "10.1.2.5"},
        .corveld_admin_ip = "10.1.2.6",
        .booter_ip = "bogus",
        .clickhouse_ip = "10.1.2.7"},
       "10.1.2.8",
       "10.1.2.9"},
  };
  for (const auto& c : cases) {
    const auto pair = plan_pivot_addresses(c.plan, nullptr).take();
    EXPECT_EQ(pair.fdb.to_string(), c.fdb) << c.name;
    EXPECT_EQ(pair.corveld.to_string(), c.corveld) << c.name;
  }
}

TEST(PlanPivotAddresses, StaysClearOfTheDnsEdge) {
  const Plan plan{.fdb_ip = "10.1.2.3", .corveld_ip = "10.1.2.4"};
  DnsGenesis dns{.admin_address = "10.1.2.2"};
  const auto pair = plan_pivot_addresses(plan, &dns).take();
  EXPECT_EQ(pair.fdb.to_string(), "10.1.2.5");
  EXPECT_EQ(pair.corveld.to_string(), "10.1.2.6");

  // Unlike a bad dorvad or booter address, a bad edge address is an error; the newline is shown
  // escaped.
  dns.admin_address = "edge\n";
  EXPECT_EQ(plan_pivot_addresses(plan, &dns).error().message(), R"(dnsedge0 admin ip "edge\n")");
}

// A range of two with one address used still fails, since .6 can serve only one of the two zones.
// A range whose start lies above its end counts as exhausted.
TEST(PlanPivotAddresses, RefusesWhatLeavesNoPair) {
  const struct {
    Plan plan;
    std::string error;
  } cases[] = {
      {{.fdb_ip = "10.1.2.2,10.1.2.3"}, R"(fdb ip "10.1.2.2,10.1.2.3" is not a single address)"},
      {{.fdb_ip = "10.1.2.5", .infra_range = range("10.1.2.5", "10.1.2.6")},
       "admin infra_range 10.1.2.5-10.1.2.6 exhausted; no free IP for the replacement"},
      {{.fdb_ip = "10.1.2.9", .infra_range = range("10.1.2.20", "10.1.2.10")},
       "admin infra_range 10.1.2.20-10.1.2.10 exhausted; no free IP for the replacement"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plan_pivot_addresses(c.plan, nullptr).error().message(), c.error);
}

TEST(NextFreeControlIp, ARangeOfOneServesOnceAndTheTopOfA24IsNeverGiven) {
  const auto one = range("10.1.2.40", "10.1.2.40");
  std::vector<Ipv4Addr> used{ip("10.1.2.10")};
  EXPECT_EQ(next_free_control_ip(used, one).take(), ip("10.1.2.40"));
  used.push_back(ip("10.1.2.40"));
  EXPECT_THAT(next_free_control_ip(used, one).error().message(), HasSubstr("exhausted"));

  // The top of the address space ends the walk instead of wrapping round.
  EXPECT_EQ(next_free_control_ip({}, range("255.255.255.255", "255.255.255.255")).take(),
            ip("255.255.255.255"));

  std::vector<Ipv4Addr> full;
  for (uint32_t host = 2; host <= 254; ++host) full.push_back(Ipv4Addr{0x0a010200 | host});
  EXPECT_EQ(next_free_control_ip(full, std::nullopt).error().message(),
            "control /24 exhausted; no free IP for the replacement");
  EXPECT_EQ(next_free_control_ip({}, std::nullopt).error().message(),
            "no control IP to derive the replacement subnet from");
}

}  // namespace
}  // namespace corveladm::setup
