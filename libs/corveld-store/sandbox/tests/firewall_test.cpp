// The platform's firewall rules of a sandbox: which rules are its own, and the checks before one
// is written.
#include <gtest/gtest.h>

#include "corveld-store/net/firewall_rules.hpp"
#include "corveld-store/sandbox/sandbox_firewall.hpp"

namespace corvel::store {
namespace {

using T = FirewallTarget;

// Fixed and rich in hex letters, so that the same id in capitals is a different text.
const Uuid SANDBOX = *Uuid::parse("9f1c2a7e-4b3d-4e8a-9c6f-2d1e0b5a7c3f");

// The flags choose the address families the network carries; with both off it has no address block
// at all.
Vpc vpc(bool v4 = true, bool v6 = false) {
  Vpc vpc{.id = Uuid::random(), .tenant_id = Uuid::random(), .project_id = Uuid::random()};
  if (v4) vpc.ipv4_block = *Cidr::parse("10.0.0.0/16");
  if (v6) vpc.ipv6_block = *Cidr::parse("fd00::/48");
  return vpc;
}

// A rule that passes each check on a network with IPv4. Its priority of 30000 is the lowest one
// accepted, the ids are copied from the network, and the default name contains the sandbox id. On
// a network without IPv4 the destination must be replaced.
FirewallRule rule_in(const Vpc& vpc, std::string name = "sbx-" + SANDBOX.to_string()) {
  return {.tenant_id = vpc.tenant_id,
          .project_id = vpc.project_id,
          .vpc_id = vpc.id,
          .name = std::move(name),
          .priority = 30000,
          .direction = FirewallDirection::Outbound,
          .sources = {T::AllInstances{}},
          .destinations = {T::Subnet{*Cidr::parse("10.1.0.0/24")}},
          .provenance = InstanceProvenance::TenantSandbox};
}

std::string fault(const Result<>& checked) {
  return checked ? "" : checked.error().message();
}

TEST(SandboxFirewall, OwnRules) {
  const auto net = vpc();
  // The id counts wherever it stands in the name: alone, or between a prefix and a suffix.
  for (auto name : {SANDBOX.to_string(), "in-" + SANDBOX.to_string() + "-out"})
    EXPECT_TRUE(is_sandbox_rule(rule_in(net, name), SANDBOX)) << name;
  EXPECT_FALSE(is_sandbox_rule(rule_in(net), Uuid::random()));
  // The name is compared as text, so the same id in capitals does not make the rule the sandbox's
  // own.
  auto upper = rule_in(net, "9F1C2A7E-4B3D-4E8A-9C6F-2D1E0B5A7C3F");
  EXPECT_FALSE(is_sandbox_rule(upper, SANDBOX));
  auto tenant = rule_in(net);
  // The name still holds the id, but a tenant can choose such a name, so the provenance must match
  // as well.
  tenant.provenance = InstanceProvenance::Tenant;
  EXPECT_FALSE(is_sandbox_rule(tenant, SANDBOX));
  // The priority and the network are now wrong too. The message is still the one about ownership,
  // so that check runs before both.
  tenant.priority = 1;
  tenant.vpc_id = Uuid::random();
  EXPECT_EQ(
      fault(validate_sandbox_rule(tenant, net, SANDBOX)),
      fmt::format("conflict: rule {} is not a platform rule of sandbox {}", tenant.name, SANDBOX));
}

TEST(SandboxFirewall, ChecksBeforeWriting) {
  const auto v4 = vpc(), both = vpc(true, true), v6 = vpc(false, true), bare = vpc(false, false);
  const auto name = "sbx-" + SANDBOX.to_string();
  using Edit = void (*)(FirewallRule&);
  // The subnet rows test the address family and not containment: 2001:db8::/64 passes on the
  // network with both families though it lies outside fd00::/48. The row with the long name adds
  // 24 bytes to the 40 of "sbx-" and the id, which makes 64.
  const struct {
    Edit edit;
    const Vpc* vpc;
    // The text after the "conflict: " prefix, with {} where the name of the rule goes. Empty means
    // the rule is accepted.
    std::string fault;
  } cases[] = {
      {[](FirewallRule&) {}, &v4, ""},
      {[](FirewallRule& r) { r.priority = 65535; }, &v4, ""},
      {[](FirewallRule& r) { r.priority = 29999; }, &v4,
       "sandbox rule {} is below the platform band"},
      {[](FirewallRule& r) { r.priority = 1000; }, &v4,
       "sandbox rule {} is below the platform band"},
      {[](FirewallRule& r) { r.project_id = Uuid::random(); }, &v4,
       "sandbox rule {} names another network"},
      {[](FirewallRule& r) { r.name = SANDBOX.to_string(); }, &v4, ""},
      {[](FirewallRule& r) { r.name += std::string(64 - r.name.size(), 'x'); }, &v4,
       "firewall_rule exceeds 63 bytes (64 given)"},
      {[](FirewallRule& r) { r.name = "a/" + SANDBOX.to_string(); }, &v4,
       "firewall_rule contains '/' which is reserved for key separators"},
      {[](FirewallRule& r) {
         // A tag and an instance carry no address, so they fit even a network with no address
         // block.
         r.destinations = {T::Tag{.key = "role"}, T::Instance{Uuid::random()}};
       },
       &bare, ""},
      {[](FirewallRule& r) { r.destinations = {T::Subnet{*Cidr::parse("2001:db8::/64")}}; }, &v4,
       "sandbox rule {} uses an address family the network does not carry"},
      {[](FirewallRule& r) { r.destinations = {T::Ip{*IpAddr::parse("::1")}}; }, &v4,
       "sandbox rule {} uses an address family the network does not carry"},
      {[](FirewallRule& r) { r.destinations = {T::Subnet{*Cidr::parse("2001:db8::/64")}}; }, &both,
       ""},
      {[](FirewallRule& r) { r.destinations = {T::Subnet{*Cidr::parse("10.0.0.0/8")}}; }, &v6,
       "sandbox rule {} uses an address family the network does not carry"},
  };
  for (const auto& c : cases) {
    // Built from the row's own network, so that tenant, project and network ids agree until the
    // edit changes one.
    auto rule = rule_in(*c.vpc, name);
    c.edit(rule);
    // The text comes from the table at run time, hence `fmt::runtime`. Rows without a {} pass
    // through as they are, since fmt ignores an argument that is not used.
    const auto want =
        c.fault.empty() ? "" : "conflict: " + fmt::format(fmt::runtime(c.fault), rule.name);
    EXPECT_EQ(fault(validate_sandbox_rule(rule, *c.vpc, SANDBOX)), want);
  }

  // The shape check speaks for itself, unchanged.
  auto icmp = rule_in(v4, name);
  icmp.protocol = FirewallProtocol::Icmp4;
  // ICMP has no ports, so this range breaks the shape of the rule while its name, network and
  // priority stay good.
  icmp.destination_ports = FirewallPortRange{80, 80};
  EXPECT_EQ(fault(validate_sandbox_rule(icmp, v4, SANDBOX)),
            fault(validate_firewall_shape(icmp.protocol, {}, icmp.destination_ports, {})));
  // Without this line the comparison above would also hold if both checks wrongly passed.
  EXPECT_NE(fault(validate_sandbox_rule(icmp, v4, SANDBOX)), "");
}

TEST(SandboxFirewall, SwappedRulesLeaveTheList) {
  const auto a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
  // `b` is listed twice and both copies must go, while `a` and `c` keep their order.
  std::vector<Uuid> ids = {a, b, c, d, b};
  const Uuid swapped[] = {b, d};
  prune_swapped_rules(ids, swapped);
  EXPECT_EQ(ids, (std::vector<Uuid>{a, c}));
  // An id that is not in the list is no error, and an empty set of swapped rules changes nothing.
  const Uuid unknown[] = {Uuid::random()};
  prune_swapped_rules(ids, unknown);
  prune_swapped_rules(ids, {});
  EXPECT_EQ(ids, (std::vector<Uuid>{a, c}));
}

}  // namespace
}  // namespace corvel::store
