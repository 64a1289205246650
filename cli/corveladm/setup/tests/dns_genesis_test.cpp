/*
 * Derives a DnsGenesis from a plan and compares it field by field, then breaks the plan one piece
 * at a time and compares the resulting error. Both tests start from the same complete plan, built
 * afresh for each variation so that changes don't add up. The derivation draws on three parts of
 * the plan: the dns section, the network layout and this node's NIC bindings, the last two looked
 * up under the external network's name.
 */
#include "corveladm/setup/dns_genesis.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace corveladm::setup {
namespace {

using corvel::config::Plan;

// The network and NIC entries use the key "external" because `external_network` names it; under
// another key the derivation would find neither.
Plan with_dns() {
  Plan plan;
  plan.dns = corvel::config::DnsPlan{.domain = "dc.example.com",
                                     .external_network = "external",
                                     .dnsedge0_admin_address = "10.0.0.53"};
  plan.networks["external"] = {.cidr = "203.0.113.0/24", .vlan = 40, .gateway = "203.0.113.1"};
  plan.node.emplace().nics["external"] = {.link = "ixgbe1", .mac = "02:1a:b3:cd:ef:42"};
  return plan;
}

TEST(DnsGenesisFromPlan, DerivesTheEdgeServersExternalSide) {
  // A plan without a dns section is no error: the result succeeds and holds an empty optional,
  // hence the two steps of unwrapping below.
  EXPECT_EQ(DnsGenesis::from_plan(Plan{}).value(), std::nullopt);

  const auto genesis = DnsGenesis::from_plan(with_dns()).value();
  ASSERT_TRUE(genesis);
  EXPECT_EQ(genesis->dns.domain, "dc.example.com");
  EXPECT_EQ(genesis->admin_address, "10.0.0.53");
  EXPECT_EQ(genesis->external_network, "external");
  EXPECT_EQ(genesis->external_netmask, "255.255.255.0");
  // A plain NIC is identified by its MAC, not by its link name ixgbe1.
  EXPECT_EQ(genesis->external_uplink, "02:1a:b3:cd:ef:42");
  EXPECT_EQ(genesis->external_gateway, "203.0.113.1");
  EXPECT_EQ(genesis->external_vlan, 40);
  EXPECT_EQ(genesis->external_mtu, std::nullopt);

  // The two ends of the prefix range. /32 sets every bit and /0 none; the latter is the delicate
  // one, as shifting a 32-bit value by 32 is undefined in C++.
  for (const auto& [cidr, mask] :
       {std::pair{"203.0.113.7/32", "255.255.255.255"}, std::pair{"0.0.0.0/0", "0.0.0.0"}}) {
    auto plan = with_dns();
    plan.networks["external"].cidr = cidr;
    EXPECT_EQ(DnsGenesis::from_plan(plan).value()->external_netmask, mask) << cidr;
  }

  // An aggregation goes by its link name, whatever hardware address it shows.
  auto aggregated = with_dns();
  // The MAC from `with_dns` stays in place, so the test shows that having members decides for the
  // link name even when a MAC is present.
  aggregated.node->nics["external"].members = {"ixgbe1", "ixgbe2"};
  aggregated.node->nics["external"].link = "aggr0";
  EXPECT_EQ(DnsGenesis::from_plan(aggregated).value()->external_uplink, "aggr0");
}

TEST(DnsGenesisFromPlan, NamesWhatTheEdgeServerLacks) {
  // Each `spoil` removes or alters one input and leaves the rest valid, so the message can come
  // only from that input.
  const struct {
    std::function<void(Plan&)> spoil;
    std::string said;
  } cases[] = {
      {[](Plan& p) { p.dns->external_network.reset(); },
       "the plan's dns derivation names no external network"},
      {[](Plan& p) { p.networks.clear(); },
       "the plan has no network layout for external network \"external\""},
      {[](Plan& p) { p.networks["external"].cidr.reset(); },
       "external network \"external\" has no cidr"},
      {[](Plan& p) { p.networks["external"].cidr = "2001:db8::/64"; },
       "parsing external network cidr \"2001:db8::/64\""},
      {[](Plan& p) { p.dns->dnsedge0_admin_address.reset(); },
       "the plan allocates no admin address for corvel-dnsedge0"},
      {[](Plan& p) { p.node.reset(); },
       "this node resolves no NIC binding for external network \"external\" (declare it in the "
       "founder's nics map)"},
      {[](Plan& p) { p.node->nics["external"].mac.reset(); },
       "the founder's external NIC binding resolved without a MAC (link ixgbe1)"},
  };
  for (const auto& [spoil, said] : cases) {
    auto plan = with_dns();
    spoil(plan);
    const auto genesis = DnsGenesis::from_plan(plan);
    ASSERT_FALSE(genesis) << said;
    // The whole message is compared, so rewording an error in the derivation means changing this
    // table too.
    EXPECT_EQ(genesis.error().message(), said);
  }
}

}  // namespace
}  // namespace corveladm::setup
