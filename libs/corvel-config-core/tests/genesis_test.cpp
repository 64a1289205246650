// What the resolver makes of a new data center: seats, addresses, DNS and object storage.

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-config-core/resolve/seats.hpp"
#include "corvel-config-core/resolve/services.hpp"
#include "corvel-config-core/tests/documents.hpp"

namespace corvel::config::test {
namespace {

// A row of a table: a patch to the example's answers, and the outcome in the short text that the
// test prints.
struct Case {
  const char* patch;
  const char* expected;
};

// The patch is merged into the example's `datacenter`, so members it does not name keep their
// values and a null removes one. Doubled braces are literal ones for the formatter.
Plan plan_with_datacenter(std::string_view patch, std::string_view site = "multi-node") {
  return example_plan(site, fmt::format("{{'datacenter':{}}}", patch));
}

// The storage nodes fall into domain y (b, c and the one without an id) and domain x (d). Domain y
// goes first because b comes before d, so the rounds give b, d, then c, then the unnamed node,
// shown by its index as #0. Node a has no domain and comes last; A is not eligible for storage.
// Nine seats asked of five nodes give five proposals.
TEST(Seats, GoRoundTheFailureDomainsInTheOrderOfIds) {
  Answers answers = answers_of(json(R"({'nodes': [
    {'eligibility': ['storage'], 'failure_domain': 'y'},
    {'id': 'd', 'eligibility': ['storage'], 'failure_domain': 'x'},
    {'id': 'c', 'eligibility': ['storage'], 'failure_domain': 'y'},
    {'id': 'b', 'eligibility': ['storage'], 'failure_domain': 'y'},
    {'id': 'a', 'eligibility': ['storage']},
    {'id': 'A', 'eligibility': ['compute'], 'failure_domain': 'z'}]})"));
  auto seated = [&](size_t seats) {
    return join(
        propose_seats(answers.nodes, Eligibility::Storage, seats), " ",
        [](const SeatProposal& seat) { return fmt::format("{}={}", seat.seat, seat.node_id); });
  };
  EXPECT_EQ(seated(0), "");
  EXPECT_EQ(seated(2), "1=b 2=d");
  EXPECT_EQ(seated(9), "1=b 2=d 3=c 4=#0 5=a");
}

// Node 1 gets a domain of one space and node 2 the nil UUID. Both count as missing, so just the
// first node's entry is left.
TEST(Seats, OnlyNodesWithAUuidAndADomainAreApproved) {
  auto answers =
      patched(json(example("multi-node/answers")),
              "{'nodes':{'1':{'failure_domain':' "
              "'},'2':{'match':{'server_uuid':'00000000-0000-0000-0000-000000000000'}}}}");
  EXPECT_EQ(record::to_value(approved_cn_fault_domains(answers_of(answers).nodes)),
            json("{'0b6f3c1a-52de-4c07-8a91-e3d4f5a60001':'rack1'}"));
}

// The rows vary the seats, the tolerance and the spread; the expected text is the redundancy, or
// "-" for no target mechanism, and whether the plan falls below the policy. With five seats the
// tolerances 'newer', 'one-node' and 'none' give triple, double and no mechanism, while four seats
// with 'two-node' reach only double.
TEST(ControlPlane, TheMechanismIsWhatToleranceAndSeatsAllow) {
  const Case cases[] = {
      {"{'seats':2,'fault_tolerance':null,'spread':null}", "- met"},
      {"{'seats':3,'fault_tolerance':null}", "double met"},
      {"{'seats':3,'spread':{'min_domains':4}}", "double below"},
      {"{'seats':4,'fault_tolerance':'two-node'}", "double below"},
      {"{'seats':5,'fault_tolerance':'newer'}", "triple below"},
      {"{'seats':5,'fault_tolerance':'one-node'}", "double below"},
      {"{'seats':5,'fault_tolerance':'none'}", "- below"},
  };
  for (auto [patch, expected] : cases) {
    // The plan is a temporary, so `auto` takes a control plane of its own; a reference would
    // dangle after this statement.
    auto plan = *plan_with_datacenter(fmt::format("{{'control_plane':{}}}", patch)).control_plane;
    EXPECT_EQ(
        fmt::format("{} {}", plan.target_mechanism ? *plan.target_mechanism->fdb_redundancy : "-",
                    *plan.below_policy ? "below" : "met"),
        expected)
        << patch;
  }
}

TEST(GenesisAddresses, OnlyATopologyMakesThemSkipWhatIsReserved) {
  const Case cases[] = {
      {"{'networks':{'admin':{'reserved':['10.64.1.17']}},'dorva':{'topology':null}}",
       "16 17 18 19 20 21 22 23"},
      {"{'networks':{'admin':{'reserved':['10.64.1.17']}}}", "16 18 19 20 21 22 23 24"},
      {"{'networks':{'admin':{'infra_range':['10.64.1.16','10.64.1.18']}},'dorva':null}",
       "16 17 18"},
      {"{'networks':{'admin':{'infra_range':['10.64.1.16','10.64.1.18']}}}", ""},
      {"{'networks':{'admin':{'infra_range':['0.0.0.0','255.255.255.255']}}}", "1 4 5 6 7 8 9 10"},
      {"{'networks':{'admin':{'infra_range':['255.255.255.255','255.255.255.255']}},'dorva':null}",
       "255.255.255.255"},
      {"{'dorva':{'topology':{'control_network':'external'}}}",
       "16 17 18 19 20 203.0.113.6@external 21 22"},
      {"{'dorva':{'topology':{'control_network':'nowhere'}}}", "16 17 18 19 20 21 22"},
  };
  for (auto [patch, expected] : cases) {
    auto describe = [](const InfraAllocation& allocation) {
      // Addresses on the admin network shrink to their last number; the network is added after "@"
      // only where the allocation names one.
      return replace_all(allocation.address, "10.64.1.", "") +
             (allocation.network ? "@" + *allocation.network : "");
    };
    EXPECT_EQ(join(plan_with_datacenter(patch).control_plane->genesis_allocations, " ", describe),
              expected)
        << patch;
  }
}

// The range holds .4 and .5, and .4 is reserved, so ns0 gets .5 and nothing is left for another
// nameserver. That shortage must be the last finding, since `back()` is what gets compared.
TEST(Dns, NameserversSkipWhatIsReservedUntilTheRangeRunsOut) {
  Plan plan = plan_with_datacenter(
      "{'networks':{'external':{'infra_range':['203.0.113.4','203.0.113.5'],'reserved':['203.0.113."
      "4']}},'dns':{'provider':{'kind':'gandi-livedns'}}}");
  EXPECT_EQ(record::to_value(plan.dns->nameservers),
            json("[{'label':'ns0','fqdn':'ns0.east-1.example.com','address':'203.0.113.5'}]"));
  EXPECT_EQ(summary({plan.findings.back()}),
            "dns/infra-range-exhausted@/datacenter/networks/external/infra_range");
  // The challenge name is the site's domain, east-1.example.com, with the ACME label in front.
  EXPECT_EQ(record::to_value(plan.dns->provider),
            json("{'kind':'gandi-livedns','zone':'example.com','credential':'dns01','challenge_"
                 "fqdn':'_acme-challenge.east-1.example.com'}"));
}

TEST(Topology, EveryMemberIsAddressedOrOneFindingSaysWhyNot) {
  // Index 3 appends a fourth member on cn4. Its node is given storage eligibility, a domain, a
  // storage NIC and a UUID, so that a row below can spoil one thing at a time.
  auto with_spare = patched(json(example("multi-node/answers")), R"({
    'datacenter': {'dorva': {'topology': {'members': {'3': {'member_id': 4, 'node': 'cn4'}}}}},
    'nodes': {'3': {'eligibility': ['storage'], 'failure_domain': 'rack4', 'nics': {'storage': {'select': {}}},
                    'match': {'server_uuid': '0b6f3c1a-52de-4c07-8a91-e3d4f5a60004'}}}})");
  // Calls the planning of this one section directly. A topology is described by the addresses of
  // its members; without one, the findings are described instead, with the common path and code
  // prefix cut off.
  auto outcome = [&](std::string_view patch) {
    Findings findings;
    auto topology = dorva_plan(answers_of(patched(with_spare, patch)), 0, findings)->topology;
    if (!topology)
      return replace_all(summary(std::move(findings).take(), "/datacenter/dorva/topology/"),
                         "dorva/topology-", "");

    auto describe = [](const auto& member) {
      return fmt::format("{}/{}", member.control_ip, member.peer_ip);
    };
    return replace_all(join(topology->members, " ", describe), "10.64.", "");
  };

  // The founder keeps 21, the sixth address of the genesis block 16 to 23, so the other members go
  // on at 24, 25 and 26. Peer addresses count up from 8 on the storage network. A member that sets
  // its own addresses must set both; without a storage network the peer address equals the control
  // address and may not be set apart. An empty expected text means that neither an address nor a
  // finding came back.
  const Case cases[] = {
      {"{}", "1.21/2.8 1.24/2.9 1.25/2.10 1.26/2.11"},
      {"{'members':{'3':{'control_ip':'10.64.1.40','peer_ip':'10.64.2.20'}}}",
       "1.21/2.8 1.24/2.9 1.25/2.10 1.40/2.20"},
      {"{'storage_network':null,'members':{'3':{'control_ip':'10.64.1.40'}}}",
       "1.21/1.21 1.24/1.24 1.25/1.25 1.40/1.40"},
      {"{'members':{'0':{'node':'cn2'},'1':{'node':'cn1'}}}", "founder-mismatch@members/0/node"},
      {"{'members':{'1':{'peer_ip':'10.64.2.20'}}}", "member-address-invalid@members/1"},
      {"{'members':{'3':{'control_ip':'10.64.1.40'}}}", "member-address-invalid@members/3"},
      {"{'members':{'3':{'control_ip':'10.64.1.25','peer_ip':'10.64.2.20'}}}",
       "member-address-invalid@members/3/control_ip"},
      {"{'members':{'3':{'control_ip':'10.64.1.40','peer_ip':'10.64.2.24'}}}",
       "member-address-invalid@members/3/peer_ip"},
      {"{'storage_network':null,'members':{'3':{'control_ip':'10.64.1.40','peer_ip':'10.64.1.41'}}"
       "}",
       "member-address-invalid@members/3/peer_ip"},
      {"{'members':[]}", ""},
      {"{'members':{'3':{'node':'cn3'}}}", ""},
  };
  // The patch replaces a % sign rather than a format field, so the braces around it need no
  // doubling.
  for (auto [patch, expected] : cases) {
    EXPECT_EQ(outcome(replace_all("{'datacenter':{'dorva':{'topology':%}}}", "%", patch)), expected)
        << patch;
  }

  const Case short_ranges[] = {
      {"{'admin':{'infra_range':['10.64.1.16','10.64.1.17']}}",
       "control-range-exhausted@control_network"},
      {"{'admin':{'infra_range':['10.64.1.16','10.64.1.25']}}",
       "control-range-exhausted@control_network"},
      {"{'storage':{'infra_range':['10.64.2.28','10.64.2.31']}}",
       "storage-range-exhausted@storage_network"},
  };
  for (auto [patch, expected] : short_ranges) {
    EXPECT_EQ(outcome(replace_all("{'datacenter':{'networks':%}}", "%", patch)), expected) << patch;
  }
}

TEST(Topology, OnlyTheControlNetworkHasAGatewayAndResolvers) {
  auto topology =
      *plan_with_datacenter(
           "{'resolvers':['9.9.9.9','10.64.1.23'],'networks':{'storage':{'gateway':'10.64.2.1'}}}")
           .dorva->topology;
  EXPECT_EQ(record::to_value(topology.control_network),
            json("{'name':'admin','vlan_id':0,'netmask':'255.255.255.0','gateway':'10.64.1.1','"
                 "resolvers':['10.64.1.23','9.9.9.9']}"));
  EXPECT_EQ(record::to_value(topology.storage_network),
            json("{'name':'storage','vlan_id':200,'netmask':'255.255.255.224'}"));
}

// The pair 24575 and 24576 pins the exact step from 2048 to 3072, which is an eighth of 24576. At
// 131072 an eighth would be 16384, yet the expected size is 8192. A machine size of 0 still gets
// 2048.
TEST(ZoneSizes, TheDatabaseGrowsWithTheMachine) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {0, 2048}, {24575, 2048}, {24576, 3072}, {131072, 8192}};
  for (auto [machine, fdb] : cases)
    EXPECT_EQ(zone_sizes({}, machine).fdb.memory_mib, fdb) << machine;
}

// The rows go down the order of choice: a declared name wins, then the address on the LAN, and
// with no LAN the default. The empty `console` patch declares no name, so it shows the second
// choice.
TEST(SingleNode, TheConsoleIsNamedByItsNameItsAddressOrTheDefault) {
  const Case cases[] = {
      {"{'console':{'name':'box.local'}}", "box.local"},
      {"{'console':{}}", "192.168.1.11"},
      {"{'lan':null}", "corvel.local"},
  };
  for (auto [patch, expected] : cases) {
    EXPECT_EQ(plan_with_datacenter(patch, "single-node").console_name, expected);
  }
  EXPECT_EQ(example_plan("single-node").lan->netmask(), "255.255.255.0");
}

}  // namespace
}  // namespace corvel::config::test
