/*
 * Exercises the store's firewall rule calls on VPCs made by the fixture: the order rules are
 * listed in, what a rename does, and which refusal a bad request gets. Requests go in through
 * create_firewall_rule and come back as a list of names, so a single vector comparison checks both
 * membership and order. Each refused create runs under EXPECT_UNCHANGED, which ties the error text
 * to a store left as it was.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class VpcFirewall : public NetTest {
 protected:
  VpcStore& vpcs() { return store.vpcs(); }
  Result<FirewallRule> create(const Vpc& in, NewFirewallRule rule) {
    return vpcs().create_firewall_rule(tenant, project, in.id, std::move(rule));
  }
  static NewFirewallRule rule(std::string name, uint16_t priority,
                              std::vector<FirewallTarget> sources = {}) {
    return {.name = std::move(name), .priority = priority, .sources = std::move(sources)};
  }
  std::vector<std::string> listed(const Vpc& in) {
    std::vector<std::string> names;
    for (const auto& r : vpcs().list_firewall_rules_in_vpc(in.id).value()) names.push_back(r.name);
    return names;
  }
};

TEST_F(VpcFirewall, RulesListByPriorityThenAgeThenTheOrderAdded) {
  const Vpc web = vpc("web", std::nullopt);
  // The VPC was made without an address block and so has no seeded rules; the lists below hold
  // just the rules added here.
  create(web, rule("low", 100)).value();
  create(web, rule("first", 500)).value();
  create(web, rule("second", 500)).value();  // the same instant as "first"
  EXPECT_EQ(listed(web), (std::vector<std::string>{"first", "second", "low"}));

  // A rename moves the name and keeps the rule's place; the old name is free again.
  const FirewallRule second = vpcs().list_firewall_rules_in_vpc(web.id).value()[1];
  vpcs().update_firewall_rule(second.id, {.name = "renamed"}).value();
  EXPECT_EQ(listed(web), (std::vector<std::string>{"first", "renamed", "low"}));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(vpcs().update_firewall_rule(second.id, {.name = "low"})),
                             "conflict: firewall rule named \"low\" already exists in vpc " +
                                 web.id.to_string()));
  // This create succeeds only because the rename released the name "second"; the renamed rule
  // still holds the id that is deleted next.
  create(web, rule("second", 1)).value();
  vpcs().delete_firewall_rule(second.id).value();
  EXPECT_EQ(store_text(vpcs().delete_firewall_rule(second.id)), "not found");
}

TEST_F(VpcFirewall, RefusalsComeInTheOrderOfTheChecks) {
  const Vpc web = vpc("web", "10.0.0.0/16");
  const Vpc other = vpc("other");
  // Instance 1 has its one NIC in the other VPC, so the same target is refused for a rule in web
  // and accepted for a rule in other.
  store.seed([&](Inner& inner) {
    (void)inner.compute->instances.put(
        id(1), Instance{.id = id(1), .tenant_id = tenant, .project_id = project});
    (void)inner.net->nics.put(
        id(2),
        Nic{.id = id(2), .instance_id = id(1), .vpc_id = other.id, .mac = "02:00:00:00:00:02"});
  });
  const FirewallTarget v6 = FirewallTarget::Ip{IpAddr::parse("fd00::1").value()};
  const FirewallTarget elsewhere = FirewallTarget::Instance{id(1)};
  // The third row breaks two rules at once, a 64-byte name and priority 1001; getting the name's
  // text back shows that the name is checked before the priority.
  const struct {
    const Vpc* in;
    NewFirewallRule rule;
    std::string text;
  } refused[] = {
      {&web, rule("", 1), "conflict: firewall_rule is empty"},
      {&web, rule("x", 1001), "conflict: "},  // the priority bound, worded by the preview
      {&web, rule(std::string(64, 'a'), 1001),
       "conflict: firewall_rule exceeds 63 bytes (64 given)"},
      {&web, rule("x", 1, {v6}),
       "conflict: firewall rule cidr fd00::1/128 uses an address family not present on vpc " +
           web.id.to_string()},
      {&web, rule("x", 1, {elsewhere}),
       "conflict: instance " + id(1).to_string() +
           " is not in this VPC; name an instance from the same VPC"},
      {&web, rule("default-allow-intra-vpc", 1),
       "conflict: firewall rule named \"default-allow-intra-vpc\" already exists in vpc " +
           web.id.to_string()},
  };
  // The expected text is compared as a prefix, so the bare "conflict: " row fixes the kind of
  // refusal without its wording.
  for (const auto& c : refused) {
    EXPECT_UNCHANGED(store, {
      const std::string text = store_text(create(*c.in, c.rule));
      EXPECT_EQ(text.substr(0, c.text.size()), c.text);
      EXPECT_NE(text, "accepted");
    });
  }
  // A tenant that does not own the VPC gets the same answer as for a VPC that does not exist.
  EXPECT_EQ(store_text(vpcs().create_firewall_rule(id(5), project, web.id, rule("x", 1))),
            "not found");
  // Priority 1000 passes where 1001 was refused above, so the upper bound is inclusive.
  EXPECT_TRUE(create(other, rule("x", 1000, {elsewhere})));  // its NIC is in that VPC
  EXPECT_EQ(store_text(vpcs().update_firewall_rule(id(77), {})), "not found");
}

}  // namespace
}  // namespace corvel::store::mem
