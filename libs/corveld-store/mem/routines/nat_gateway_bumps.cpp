/*
 * Keeps NAT gateways in step with network changes and builds their served form. A route change
 * collects the gateways of a table with `nat_gateways_targeted_by_table` and passes them to
 * `bump_nat_gateways`. Removal gives back usage and address together.
 */
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"

#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

void bump_nat_gateways(Inner& inner, std::span<const Uuid> ids, Time now) {
  auto& gateways = inner.net->nat_gateways;
  for (const Uuid& id : ids) {
    // The desired generation and the stamp are no index's keys.
    const auto found = gateways.in_place().find(id);
    if (found != gateways.in_place().end()) found->second.raise_desired(now);
  }
}

std::vector<Uuid> nat_gateways_targeted_by_table(const Inner& inner, const Uuid& route_table_id) {
  std::vector<Uuid> targeted;
  const auto& routes = inner.net->routes;
  for (const Uuid& id : routes.routes_by_table.ids(route_table_id)) {
    // Duplicates are kept: two routes to one gateway list it twice, and bumping that list raises
    // it twice.
    if (const auto gateway = nat_gateway_target(routes.find(id)->target))
      targeted.push_back(*gateway);
  }
  return targeted;
}

void cascade_delete_nat_gateway(Inner& inner, const Uuid& id, Time now) {
  const auto gone = inner.net->nat_gateways.erase(id);
  // The erase hands back the removed record, so a repeated call stops here and usage is charged
  // only once.
  if (!gone) return;
  charge_usage(inner, gone->tenant_id, gone->project_id, UsageDelta{.nat_gateways = -1}, now);
  // The address must leave the holder map of its own family, or later allocations would go on
  // skipping it.
  if (gone->public_address.is_v6()) {
    inner.net->public_ipv6_holders.erase(*gone->public_address.v6());
  } else {
    inner.net->public_ipv4_holders.erase(*gone->public_address.v4());
  }
}

std::vector<Realization> realization_rows(const Inner& inner, const NetworkResourceId& resource) {
  std::vector<Realization> rows;
  const auto& all = inner.net->realizations;
  if (const auto found = all.find(resource); found != all.end()) {
    for (const auto& [realizer, row] : found->second) rows.push_back(row);
  }
  return rows;
}

std::vector<Realization> nat_gateway_realization_rows(const Inner& inner,
                                                      const NatGatewayRecord& gateway) {
  return realization_rows(inner, NetworkResourceId::NatGateway{gateway.id});
}

NatGateway nat_gateway_view(const Inner& inner, const NatGatewayRecord& gateway) {
  // The view is made from a copy, so the stored record is untouched.
  return NatGatewayRecord(gateway).into_view(nat_gateway_realization_rows(inner, gateway));
}

}  // namespace corvel::store::mem
