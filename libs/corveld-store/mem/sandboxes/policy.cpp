// The boundary a sandbox runs inside: its platform rules in one VPC, swapped whole for new ones
// in one step, and with them, when asked, the domain rules on its row.
#include <algorithm>
#include <set>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"
#include "corveld-store/mem/sandboxes/sandboxes.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/sandbox/network_policy.hpp"
#include "corveld-store/sandbox/sandbox_firewall.hpp"

namespace corvel::store::mem {
namespace {

/// The sandbox's current rules in the VPC, in the VPC's order, and whether another enabled rule
/// stands there.
struct SandboxRuleSet {
  // The rules the swap will remove, and whose names and ids new rules may reuse.
  std::vector<Uuid> rule_ids;
  bool others_enabled = false;
};

// Makes the checks for a swap and changes nothing, so a refusal leaves the rules as they were and
// swap_rules needs no error path.
Result<SandboxRuleSet> find_rules(const Inner& inner, const Uuid& vpc_id, const Uuid& sandbox_id,
                                  const std::vector<FirewallRule>& rules) {
  const Vpc& vpc = *TRY(stored(inner.net->vpcs, vpc_id));
  for (const FirewallRule& rule : rules) TRY(validate_sandbox_rule(rule, vpc, sandbox_id));
  SandboxRuleSet found;
  const auto& table = inner.net->firewall_rules;
  if (const auto list = inner.net->firewall_rules_by_vpc.find(vpc_id);
      list != inner.net->firewall_rules_by_vpc.end()) {
    for (const Uuid& id : list->second) {
      const FirewallRule* rule = table.find(id);
      // An id in the list without a row in the table is passed over.
      if (!rule) continue;
      if (is_sandbox_rule(*rule, sandbox_id)) {
        found.rule_ids.push_back(id);
      } else if (rule->enabled) {
        found.others_enabled = true;
      }
    }
  }
  const auto is_current = [&](const Uuid& id) {
    return std::ranges::find(found.rule_ids, id) != found.rule_ids.end();
  };
  // These catch repeats within rules, which the table cannot show because none of the new rules is
  // stored yet.
  std::set<std::string> names;
  std::set<Uuid> ids;
  for (const FirewallRule& rule : rules) {
    // A name or id held by one of the sandbox's current rules is free: the swap removes it first.
    const Uuid* holder = table.firewall_rule_names.find(NameIn{vpc_id, rule.name});
    // The insert fails on a repeated name. If the sandbox holds web now, one new web is accepted,
    // and a second in the same call is a conflict.
    if ((holder && !is_current(*holder)) || !names.insert(rule.name).second)
      return conflict("firewall rule named \"{}\" already exists in vpc {}", rule.name,
                      vpc_id.to_string());
    if ((table.contains(rule.id) && !is_current(rule.id)) || !ids.insert(rule.id).second)
      return conflict("firewall rule {} already exists", rule.id.to_string());
  }
  return found;
}

// Expects found and rules to have come through find_rules on this same state, with no write in
// between.
SandboxRuleSwap swap_rules(Inner& inner, const Uuid& vpc_id, SandboxRuleSet found,
                           std::vector<FirewallRule> rules) {
  auto& table = inner.net->firewall_rules;
  SandboxRuleSwap swap{.other_rules_in_force = found.others_enabled};
  // The old rules must leave the table before the new ones enter, since their names or ids may be
  // reused.
  for (const Uuid& id : found.rule_ids) {
    if (auto removed = table.erase(id)) swap.removed_rules.push_back(*std::move(removed));
  }
  auto& lists = inner.net->firewall_rules_by_vpc;
  // Creates an empty list for a VPC that has none; the last step drops the list again if it is
  // still empty.
  auto& list = lists[vpc_id];
  prune_swapped_rules(list, found.rule_ids);
  for (FirewallRule& rule : rules) {
    // New rules join at the end of the VPC's list, in the order given.
    list.push_back(rule.id);
    // Copied before the move, as both go into one call.
    const Uuid id = rule.id;
    (void)table.put(id, std::move(rule));  // checked by `find_rules`
  }
  if (list.empty()) lists.erase(vpc_id);
  return swap;
}

}  // namespace

Result<SandboxRuleSwap> MemSandboxes::replace_sandbox_firewall_rules(
    const Uuid& vpc_id, const Uuid& sandbox_id, std::vector<FirewallRule> rules) {
  return frame_.change(writes("replace_sandbox_firewall_rules"),
                       [&](Inner& inner) -> Result<SandboxRuleSwap> {
                         // Check and swap share one change callback, so the swap acts on the very
                         // state that was checked.
                         auto found = TRY(find_rules(inner, vpc_id, sandbox_id, rules));
                         return swap_rules(inner, vpc_id, std::move(found), std::move(rules));
                       });
}

Result<SandboxPolicySwap> MemSandboxes::replace_sandbox_policy(const Uuid& vpc_id,
                                                               const Uuid& sandbox_id,
                                                               std::vector<FirewallRule> rules,
                                                               SandboxEgressDomains domains) {
  return frame_.change(
      writes("replace_sandbox_policy"), [&](Inner& inner) -> Result<SandboxPolicySwap> {
        // Every step that can fail comes before swap_rules: this check, domains_held and
        // modify_sandbox. A refusal from one of them leaves the old rules in place.
        auto found = TRY(find_rules(inner, vpc_id, sandbox_id, rules));
        auto [previous, differs] =
            TRY(domains_held(inner.sandbox->sandboxes.find(sandbox_id), domains));
        // When domains_held reports no difference, the sandbox's row is not written.
        if (differs) {
          TRY(modify_sandbox(frame_, inner, sandbox_id, [&](Sandbox& row) -> SandboxOutcome {
            // domains_held has already read domains above, so it can be moved from only now.
            row.egress_domains = std::move(domains);
            return {};
          }));
        }
        // previous was obtained before the row was overwritten, so the caller receives the earlier
        // domains together with the removed rules.
        return SandboxPolicySwap{
            .rules = swap_rules(inner, vpc_id, std::move(found), std::move(rules)),
            .previous_domains = std::move(previous)};
      });
}

}  // namespace corvel::store::mem
