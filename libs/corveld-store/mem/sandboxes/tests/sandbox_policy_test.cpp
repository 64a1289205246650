/*
 * Checks how a sandbox's firewall rules and egress domains are replaced through the store. Two
 * VPCs and two sandboxes are set up, so a swap for one sandbox in one VPC can be seen to leave the
 * others' rules alone. Results are checked twice: in what the call returns, and in the inner
 * state, where the VPC's id list shows the order of its rules. Refused replacements run under
 * EXPECT_UNCHANGED, so a rule removed or added before the refusal would show.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/routines/seeded_firewall.hpp"
#include "corveld-store/mem/sandboxes/tests/sandbox_fixture.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

class SandboxPolicy : public SandboxTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before vpc() and sandbox() use its store, tenant and project.
    SandboxTest::SetUp();
    web = vpc("web");
    db = vpc("db");
    sandbox(1);
    sandbox(2);
  }
  // Builds a rule the swap accepts; tests then spoil one field to get one refusal. Priority 30000
  // is the edge of the permitted band, as 29999 is refused. The sandbox appears in the name alone:
  // rule(web, 11, id(1)) is "sbx11-" followed by the text of id(1).
  FirewallRule rule(const Vpc& in, int n, const Uuid& of, std::string prefix = "sbx") {
    return {.id = id(n),
            .tenant_id = in.tenant_id,
            .project_id = in.project_id,
            .vpc_id = in.id,
            .name = prefix + std::to_string(n) + "-" + of.to_string(),
            .priority = 30000,
            .direction = FirewallDirection::Outbound,
            .sources = {FirewallTarget::AllInstances{}},
            .destinations = {FirewallTarget::Subnet{cidr("10.1.0.0/24")}},
            .provenance = InstanceProvenance::TenantSandbox};
  }
  // Gives the ids in stored order, which the swap test compares exactly; a VPC without a list
  // gives an empty vector.
  std::vector<Uuid> vpc_list(const Vpc& in) {
    std::vector<Uuid> found;
    store.inspect([&](const Inner& inner) {
      if (auto list = inner.net->firewall_rules_by_vpc.find(in.id);
          list != inner.net->firewall_rules_by_vpc.end())
        found = list->second;
    });
    return found;
  }
  static std::vector<Uuid> ids(const std::vector<FirewallRule>& rules) {
    std::vector<Uuid> found;
    for (const auto& each : rules) found.push_back(each.id);
    return found;
  }
  Vpc web, db;
};

TEST_F(SandboxPolicy, TheSandboxsRulesAreSwappedWholeInTheirVpc) {
  // Read before any sandbox rule exists, to serve as the head that later lists must still start
  // with.
  const auto intra = vpc_list(web);  // the VPC's own enabled rules
  const auto intra_db = vpc_list(db);
  ASSERT_FALSE(intra.empty());
  auto swap = sandboxes()
                  .replace_sandbox_firewall_rules(web.id, id(1),
                                                  {rule(web, 11, id(1)), rule(web, 12, id(1))})
                  .value();
  EXPECT_TRUE(swap.removed_rules.empty());
  // Sandbox 2 has no rule yet, so it is the VPC's own rules that count as others in force.
  EXPECT_TRUE(swap.other_rules_in_force);
  ASSERT_TRUE(sandboxes().replace_sandbox_firewall_rules(db.id, id(1), {rule(db, 13, id(1))}));
  ASSERT_TRUE(sandboxes().replace_sandbox_firewall_rules(web.id, id(2), {rule(web, 14, id(2))}));

  // The same names again, under new ids: the old rules leave in the VPC's order, the new ones
  // go last; the other sandbox's rule and the other VPC stay.
  auto again_12 = rule(web, 16, id(1));
  // Rule 16 asks for the name that rule 12 still holds. This passes only if the sandbox's outgoing
  // rules no longer count when the new names are checked.
  again_12.name = rule(web, 12, id(1)).name;
  swap = sandboxes()
             .replace_sandbox_firewall_rules(web.id, id(1), {again_12, rule(web, 15, id(1))})
             .value();
  EXPECT_EQ(ids(swap.removed_rules), (std::vector<Uuid>{id(11), id(12)}));
  auto expected = intra;
  // Before this swap web held its own rules, then 11, 12, 14. Taking out 11 and 12 and appending
  // 16 and 15 leaves 14, 16, 15 at the end: new rules keep the order they were passed in, not id
  // order.
  for (int n : {14, 16, 15}) expected.push_back(id(n));
  EXPECT_EQ(vpc_list(web), expected);
  auto expected_db = intra_db;
  expected_db.push_back(id(13));
  EXPECT_EQ(vpc_list(db), expected_db);
  store.inspect([&](const Inner& inner) {
    // The name index has to follow the swap; an entry left at 12 would tie the name to a rule that
    // is gone.
    EXPECT_EQ(*inner.net->firewall_rules.firewall_rule_names.find(NameIn{web.id, again_12.name}),
              id(16));
  });

  // An empty list removes them all; a second gives nothing back.
  EXPECT_EQ(
      ids(sandboxes().replace_sandbox_firewall_rules(web.id, id(1), {}).value().removed_rules),
      (std::vector<Uuid>{id(16), id(15)}));
  EXPECT_TRUE(
      sandboxes().replace_sandbox_firewall_rules(web.id, id(1), {}).value().removed_rules.empty());

  // Only disabled rules of others: none in force.
  store.seed([&](Inner& inner) {
    for (auto& [rule_id, each] : inner.net->firewall_rules.in_place()) each.enabled = false;
  });
  // Rule 17 takes the place of 13, and the next call removes it again, so that call's answer rests
  // on db's own rules, which were just disabled.
  ASSERT_TRUE(sandboxes().replace_sandbox_firewall_rules(db.id, id(1), {rule(db, 17, id(1))}));
  EXPECT_FALSE(
      sandboxes().replace_sandbox_firewall_rules(db.id, id(1), {}).value().other_rules_in_force);
}

TEST_F(SandboxPolicy, ARefusedReplacementLeavesRulesAndRowAsTheyWere) {
  // Each sandbox starts with a stored rule, so a refusal that came after the old rules were taken
  // out would be noticed.
  ASSERT_TRUE(sandboxes().replace_sandbox_firewall_rules(web.id, id(1), {rule(web, 11, id(1))}));
  ASSERT_TRUE(sandboxes().replace_sandbox_firewall_rules(db.id, id(2), {rule(db, 12, id(2))}));
  // A tenant's rule whose name holds the sandbox's id.
  auto tenant_owned = rule(web, 40, id(1), "mine");
  tenant_owned.provenance = InstanceProvenance::Tenant;
  tenant_owned.priority = 100;
  const std::string tenant_rule = tenant_owned.name;
  // Seeded through add_firewall_rule because the sandbox swap refuses rules of tenant provenance,
  // as a case below shows.
  store.seed([&](Inner& inner) { ASSERT_TRUE(add_firewall_rule(inner, tenant_owned)); });
  auto low = rule(web, 21, id(1));
  low.priority = 29999;
  auto tenants = rule(web, 22, id(1));
  tenants.provenance = InstanceProvenance::Tenant;
  auto named_like_tenant = rule(web, 23, id(1));
  named_like_tenant.name = tenant_rule;
  // The clash is with a rule in db while the swap is for web, so rule ids are unique across VPCs,
  // whereas names are held per VPC.
  auto others_id = rule(web, 12, id(1));  // the id of sandbox 2's rule in db
  auto twin = rule(web, 24, id(1));
  auto twin_name = rule(web, 25, id(1));
  twin_name.name = twin.name;
  const std::string vpc_text = web.id.to_string();
  // Each case breaks one rule and gives the full text expected. The first puts its bad rule last,
  // after two good ones, so 31 and 32 must not stay behind. In the last, neither name is stored
  // yet: the clash is within the list itself.
  const struct {
    const char* what;
    std::vector<FirewallRule> rules;
    std::string text;
  } cases[] = {
      {"below the band, third of three",
       {rule(web, 31, id(1)), rule(web, 32, id(1)), low},
       "conflict: sandbox rule " + low.name + " is below the platform band"},
      {"not the sandbox's",
       {tenants},
       "conflict: rule " + tenants.name + " is not a platform rule of sandbox " +
           id(1).to_string()},
      {"another network",
       {rule(db, 26, id(1))},
       "conflict: sandbox rule " + rule(db, 26, id(1)).name + " names another network"},
      {"a name a tenant rule holds",
       {named_like_tenant},
       "conflict: firewall rule named \"" + tenant_rule + "\" already exists in vpc " + vpc_text},
      {"another VPC's rule id",
       {others_id},
       "conflict: firewall rule " + id(12).to_string() + " already exists"},
      {"two new rules of one name",
       {twin, twin_name},
       "conflict: firewall rule named \"" + twin.name + "\" already exists in vpc " + vpc_text},
  };
  // Both operations must refuse with the same text. The policy call also carries domains, and
  // these must not reach the row when its rules are refused.
  for (const auto& each : cases) {
    EXPECT_UNCHANGED(store, {
      EXPECT_EQ(store_text(sandboxes().replace_sandbox_firewall_rules(web.id, id(1), each.rules)),
                each.text)
          << each.what;
      EXPECT_EQ(store_text(sandboxes().replace_sandbox_policy(web.id, id(1), each.rules,
                                                              {.allow = {"a.example"}})),
                each.text)
          << each.what;
    });
  }
  // An unknown VPC is refused even when the list is empty and there would be nothing to add.
  EXPECT_UNCHANGED(store, {
    EXPECT_EQ(store_text(sandboxes().replace_sandbox_firewall_rules(id(999), id(1), {})),
              "not found");
    // No row: only empty domain rules are held.
    EXPECT_EQ(store_text(sandboxes().replace_sandbox_policy(web.id, id(99), {}, {.deny = {"x"}})),
              "not found");
  });
  // With no rules and no domains the call asks nothing of the missing row, so it succeeds and
  // reports empty previous domains.
  EXPECT_TRUE(
      sandboxes().replace_sandbox_policy(web.id, id(99), {}, {}).value().previous_domains.empty());
}

TEST_F(SandboxPolicy, DomainRulesAreReplacedOnlyWhenTheyDiffer) {
  ASSERT_TRUE(sandboxes().set_sandbox_egress_domains(id(1), {.allow = {"a.example", "b.example"}}));
  const Sandbox before = sandboxes().get_sandbox(id(1)).value();
  // The same two domains in another order count as a difference: the row takes the new order and
  // the result returns the old one.
  auto swap = sandboxes()
                  .replace_sandbox_policy(web.id, id(1), {rule(web, 11, id(1))},
                                          {.allow = {"b.example", "a.example"}})
                  .value();
  EXPECT_EQ(swap.previous_domains.allow, (std::vector<std::string>{"a.example", "b.example"}));
  const Sandbox after = sandboxes().get_sandbox(id(1)).value();
  EXPECT_EQ(after.egress_domains.allow, (std::vector<std::string>{"b.example", "a.example"}));
  // A domain change does not advance the generation, so a caller pinned to the earlier one still
  // matches.
  EXPECT_EQ(after.generation, before.generation);
  EXPECT_EQ(vpc_list(web).back(), id(11));
  // The domains now match in order too, and sandbox 1 has no rule in db, so the call succeeds and
  // has nothing to write.
  EXPECT_UNCHANGED(store, ASSERT_TRUE(sandboxes().replace_sandbox_policy(
                              db.id, id(1), {}, {.allow = {"b.example", "a.example"}})));
}

}  // namespace
}  // namespace corvel::store::mem
