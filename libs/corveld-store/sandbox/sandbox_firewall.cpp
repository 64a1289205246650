/*
 * Recognises the platform's rules for a sandbox, checks one against the VPC it is meant for, and
 * takes replaced rule ids out of a VPC's list. The checks run from ownership to shape to addresses
 * and stop at the first failure; none of them changes the rule or the VPC.
 */
#include "corveld-store/sandbox/sandbox_firewall.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/net/firewall_rules.hpp"
#include "corveld-store/sandbox/spec.hpp"

namespace corvel::store {

// Both halves are needed: the provenance alone would match another sandbox's rule, and the name
// alone a rule of some other provenance.
bool is_sandbox_rule(const FirewallRule& rule, const Uuid& sandbox_id) {
  return rule.provenance == InstanceProvenance::TenantSandbox &&
         rule.name.find(sandbox_id.to_string()) != std::string::npos;
}

Result<> validate_sandbox_rule(const FirewallRule& rule, const Vpc& vpc, const Uuid& sandbox_id) {
  if (!is_sandbox_rule(rule, sandbox_id))
    return conflict("rule {} is not a platform rule of sandbox {}", rule.name, sandbox_id);
  // The floor itself is in the band: 30000 passes and 29999 is refused.
  if (rule.priority < SANDBOX_RULE_PRIORITY_FLOOR)
    return conflict("sandbox rule {} is below the platform band", rule.name);
  if (rule.vpc_id != vpc.id || rule.tenant_id != vpc.tenant_id || rule.project_id != vpc.project_id)
    return conflict("sandbox rule {} names another network", rule.name);
  TRY(check_sandbox_name("firewall_rule", rule.name));
  TRY(validate_firewall_shape(rule.protocol, rule.source_ports, rule.destination_ports,
                              rule.icmp_type_code));
  const auto sides = TRY(resolve_firewall_sides(rule.direction, rule.sources, rule.destinations));
  for (const auto& target : sides.targets()) {
    const auto block = target.network();
    // A target that gives no address block has no family to compare, so it fits any VPC.
    if (!block) continue;
    const bool carried =
        block->address.is_v4() ? vpc.ipv4_block.has_value() : vpc.ipv6_block.has_value();
    if (!carried)
      return conflict("sandbox rule {} uses an address family the network does not carry",
                      rule.name);
  }
  return {};
}

// Ids in `replaced` that the list does not hold are ignored.
void prune_swapped_rules(std::vector<Uuid>& vpc_rule_ids, std::span<const Uuid> replaced) {
  std::erase_if(vpc_rule_ids,
                [&](const Uuid& id) { return std::ranges::find(replaced, id) != replaced.end(); });
}

}  // namespace corvel::store
