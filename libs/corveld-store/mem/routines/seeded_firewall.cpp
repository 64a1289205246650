/*
 * Keeps two structures in step: the rules table, which refuses a name its VPC already has, and the
 * list of rule ids for each VPC. Adding and removing go through the functions here so that both
 * change together. It also checks that the instances a rule targets belong to its VPC.
 */
#include "corveld-store/mem/routines/seeded_firewall.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

Result<> add_firewall_rule(Inner& inner, FirewallRule rule) {
  // Both ids are copied before the rule is moved into the table, since the list needs them
  // afterwards.
  const Uuid id = rule.id;
  const Uuid vpc_id = rule.vpc_id;
  // The table goes first: a refused name returns here, before the list has gained an id with no
  // rule behind it.
  TRY(inner.net->firewall_rules.put(id, std::move(rule)));
  inner.net->firewall_rules_by_vpc[vpc_id].push_back(id);
  return {};
}

std::optional<FirewallRule> remove_firewall_rule(Inner& inner, const Uuid& id) {
  auto gone = inner.net->firewall_rules.erase(id);
  if (!gone) return gone;
  auto& lists = inner.net->firewall_rules_by_vpc;
  // The erased rule is what still tells which VPC's list to clean.
  if (const auto list = lists.find(gone->vpc_id); list != lists.end()) {
    std::erase(list->second, id);
    if (list->second.empty()) lists.erase(list);
  }
  return gone;
}

void insert_seeded_firewall_rule(Inner& inner, FirewallRule rule) {
  if (inner.net->firewall_rules.firewall_rule_names.contains(NameIn{rule.vpc_id, rule.name}))
    return;
  (void)add_firewall_rule(inner, std::move(rule));  // its name is free: it cannot be refused
}

FirewallSides sides_of(const FirewallRule& rule) {
  return FirewallSides{.sources = rule.sources,
                       .destinations = rule.destinations,
                       .source_cidr = rule.source_cidr,
                       .destination_cidr = rule.destination_cidr};
}

Result<> firewall_instance_targets_in_vpc(const Inner& inner, const Uuid& tenant_id,
                                          const Uuid& project_id, const Uuid& vpc_id,
                                          const FirewallSides& sides) {
  const auto& nics = inner.net->nics;
  for (const Uuid& instance_id : sides.instance_ids()) {
    const Instance* instance = inner.compute->instances.find(instance_id);
    const bool ours =
        instance && instance->tenant_id == tenant_id && instance->project_id == project_id;
    // `ours` is tested first, so the NICs of a missing or foreign instance are not looked at, and
    // both get the same refusal as one outside the VPC. One NIC in the VPC is enough.
    const bool in_vpc =
        ours && std::ranges::any_of(nics.nics_by_instance.ids(instance_id), [&](const Uuid& nic) {
          return nics.find(nic)->vpc_id == vpc_id;
        });
    if (!in_vpc) {
      return conflict("instance {} is not in this VPC; name an instance from the same VPC",
                      instance_id.to_string());
    }
  }
  return {};
}

}  // namespace corvel::store::mem
