// A VPC's firewall rules, those of its tenant and those the store seeded alike. The store keeps
// them; it does not evaluate them.
#include <algorithm>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/net/vpc_family.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/routines/seeded_firewall.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
// Works in two stages: `valid` judges the request on its own, then the change compares it with the
// stored VPC, instances and names.
Result<FirewallRule> MemVpcs::create_firewall_rule(const Uuid& tenant_id, const Uuid& project_id,
                                                   const Uuid& vpc_id, NewFirewallRule request) {
  // Carries the rule built by `valid` into the change. The change dereferences it unchecked, so
  // `valid` must have succeeded first.
  std::optional<FirewallRule> preview;
  const auto valid = [&]() -> Result<> {
    // The name goes first, so a request with both a bad name and a bad priority is refused for its
    // name.
    TRY(check_record_name("firewall_rule", request.name));
    // The time is a placeholder; the real one is set inside the change, just before the rule is
    // added.
    preview = TRY(preview_firewall_rule(tenant_id, project_id, vpc_id, request, Time{}));
    return {};
  };
  return frame_.change(
      writes("create_firewall_rule"), valid, [&](Inner& inner) -> Result<FirewallRule> {
        const Vpc* vpc = inner.net->vpcs.find(vpc_id);
        // A wrong tenant or project gets the same answer as a missing VPC.
        if (!vpc || vpc->tenant_id != tenant_id || vpc->project_id != project_id)
          return not_found();
        const FirewallSides sides = sides_of(*preview);
        TRY(check_firewall_families(*vpc, sides));
        TRY(firewall_instance_targets_in_vpc(inner, tenant_id, project_id, vpc_id, sides));
        // Empties the preview, so the sides had to be worked out from it before this point.
        FirewallRule rule = *std::move(preview);
        // Id and time are set before the add, so the stored rule and the returned one agree.
        rule.id = frame_.random_uuid();
        rule.created_at = frame_.now();
        TRY(add_firewall_rule(inner, rule));
        return rule;
      });
}

Result<FirewallRule> MemVpcs::update_firewall_rule(const Uuid& id, FirewallRuleUpdate update) {
  return frame_.change(writes("update_firewall_rule"), [&](Inner& inner) -> Result<FirewallRule> {
    auto& rules = inner.net->firewall_rules;
    const FirewallRule& stored_rule = *TRY(stored(rules, id));
    // The update is merged into a separate rule, so a check that fails below leaves the stored one
    // untouched.
    FirewallRule merged = TRY(validate_updated_firewall_rule(stored_rule, update));
    TRY(check_record_name("firewall_rule", merged.name));
    // Rules outlive their VPC, so this lookup can fail for a rule that still exists; such a rule
    // can be read and deleted but not updated.
    const Vpc& vpc = *TRY(stored(inner.net->vpcs, merged.vpc_id));
    const FirewallSides sides = sides_of(merged);
    TRY(check_firewall_families(vpc, sides));
    TRY(firewall_instance_targets_in_vpc(inner, merged.tenant_id, merged.project_id, merged.vpc_id,
                                         sides));
    // A rename moves the name; the rule keeps its place in its VPC's list.
    TRY(rules.put(id, merged));
    return merged;
  });
}

Result<> MemVpcs::delete_firewall_rule(const Uuid& id) {
  return frame_.change(writes("delete_firewall_rule"), [&](Inner& inner) -> Result<> {
    // A false result means that no rule had this id, as on a second delete.
    if (!remove_firewall_rule(inner, id)) return not_found();
    return {};
  });
}

Result<std::vector<FirewallRule>> MemVpcs::list_firewall_rules_in_vpc(const Uuid& vpc_id) {
  return frame_.look(reads("list_firewall_rules_in_vpc"),
                     [&](const Inner& inner) -> Result<std::vector<FirewallRule>> {
                       const auto& net = *inner.net;
                       std::vector<FirewallRule> rules;
                       // A VPC without an entry, unknown or without rules, gives an empty list and
                       // not an error.
                       if (const auto list = net.firewall_rules_by_vpc.find(vpc_id);
                           list != net.firewall_rules_by_vpc.end()) {
                         for (const Uuid& id : list->second) {
                           // An id in the VPC's list that has no record is skipped.
                           if (const auto* rule = net.firewall_rules.find(id))
                             rules.push_back(*rule);
                         }
                       }
                       // The sort must be stable: rules equal in priority and time then keep the
                       // list's order, in which they were added. Two rules at 500 made in the same
                       // instant stay in that order, ahead of one at 100.
                       std::ranges::stable_sort(rules, [](const auto& a, const auto& b) {
                         if (a.priority != b.priority) return a.priority > b.priority;
                         return a.created_at < b.created_at;
                       });
                       return rules;
                     });
}

Result<FirewallRule> MemVpcs::get_firewall_rule(const Uuid& id) {
  return frame_.look(reads("get_firewall_rule"), [&](const Inner& inner) -> Result<FirewallRule> {
    return *TRY(stored(inner.net->firewall_rules, id));
  });
}

}  // namespace corvel::store::mem
