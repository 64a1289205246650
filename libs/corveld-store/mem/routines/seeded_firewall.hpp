// How the store files a VPC's firewall rules under its lock: in the rules table and at the end of
// the VPC's list, whose order breaks the ties of its listing. The rules it writes on its own (a
// VPC's intra-VPC rules, a subnet's platform-access rules) are kept only where the VPC has no
// rule of their name, whoever wrote that one.
#pragma once

#include <optional>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/firewall_rules.hpp"

namespace corvel::store::mem {

/// Files a rule that has passed its checks; refused, with nothing written, when its VPC has a
/// rule of its name.
Result<> add_firewall_rule(Inner& inner, FirewallRule rule);

/// Removes the rule and its place in its VPC's list; a list that empties goes with it.
std::optional<FirewallRule> remove_firewall_rule(Inner& inner, const Uuid& id);

/// Files a rule the store seeds, unless its VPC has a rule of that name, which stays as it is.
void insert_seeded_firewall_rule(Inner& inner, FirewallRule rule);

/// The sides of a stored rule.
FirewallSides sides_of(const FirewallRule& rule);

/// Every `Instance` target names an instance of the tenant and project with a NIC in the VPC;
/// the first that does not, sources first, is refused.
Result<> firewall_instance_targets_in_vpc(const Inner& inner, const Uuid& tenant_id,
                                          const Uuid& project_id, const Uuid& vpc_id,
                                          const FirewallSides& sides);

}  // namespace corvel::store::mem
