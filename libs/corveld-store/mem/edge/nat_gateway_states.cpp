// A NAT gateway's lifecycle under the reconciler's claim, and the zone of each placement, fenced
// by its epoch.
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

// Moves a NAT gateway between states and binds or unbinds its zone, each time by copying the
// record, letting the record's own method decide, putting it back and returning a view built from
// it. A state change first asks whether it is a replay; if so it writes nothing and answers with a
// fresh read. Both ways of unbinding share unbind_zone, which checks the instance when the caller
// names one.
Result<NatGateway> MemEdge::cas_nat_gateway_state(const Uuid& id, NatGatewayState from,
                                                  NatGatewayState to, NatGatewayClaim claim,
                                                  std::optional<std::string> condition) {
  // None answers a replay, which reads the gateway again once the lock is released.
  auto moved = frame_.change(
      writes("cas_nat_gateway_state"), [&](Inner& inner) -> Result<std::optional<NatGateway>> {
        auto& gateways = inner.net->nat_gateways;
        NatGatewayRecord gateway = *TRY(stored(gateways, id));
        if (gateway.replays(to, claim)) return std::nullopt;
        TRY(gateway.move_state(from, to, claim, std::move(condition), frame_.now()));
        TRY(gateways.put(id, gateway));
        return nat_gateway_view(inner, gateway);
      });
  if (!moved) return std::move(moved.error());
  if (*moved) return std::move(**moved);
  return get_nat_gateway(id);
}

Result<NatGateway> MemEdge::bind_nat_gateway_zone(const Uuid& id, const Uuid& subnet_id,
                                                  Ipv4Addr inside_ipv4, NatGatewayZoneRef zone) {
  return frame_.change(writes("bind_nat_gateway_zone"), [&](Inner& inner) -> Result<NatGateway> {
    NetArea& net = *inner.net;
    // The result is dropped on purpose: the call is here to refuse a subnet that doesn't exist.
    TRY(stored(net.subnets, subnet_id));
    // A claimed subnet is on its way out, so a zone bound now would be left pointing at a subnet
    // about to go.
    if (net.subnet_delete_claims.contains(subnet_id)) {
      return conflict("subnet {} is being deleted", subnet_id.to_string());
    }
    NatGatewayRecord gateway = *TRY(stored(net.nat_gateways, id));
    TRY(gateway.bind_zone(subnet_id, inside_ipv4, std::move(zone), frame_.now()));
    TRY(net.nat_gateways.put(id, gateway));
    return nat_gateway_view(inner, gateway);
  });
}

// With an expected instance, a gateway bound to a different one is refused, so a late release
// can't undo a newer placement. A gateway with no zone passes this check either way. The record's
// unbind_zone is told whether an instance was named.
Result<NatGateway> MemEdge::unbind_zone(const Hooks& hooks, const Uuid& id,
                                        const std::optional<Uuid>& expected_instance) {
  return frame_.change(hooks, [&](Inner& inner) -> Result<NatGateway> {
    auto& gateways = inner.net->nat_gateways;
    NatGatewayRecord gateway = *TRY(stored(gateways, id));
    if (expected_instance && gateway.zone && gateway.zone->instance_id != *expected_instance) {
      return conflict("nat gateway {} is bound to zone {}, not {}", id.to_string(),
                      gateway.zone->instance_id.to_string(), expected_instance->to_string());
    }
    gateway.unbind_zone(expected_instance.has_value(), frame_.now());
    TRY(gateways.put(id, gateway));
    return nat_gateway_view(inner, gateway);
  });
}

// Unbinds whatever zone is there, since no instance is named to compare it with.
Result<NatGateway> MemEdge::unbind_nat_gateway_zone(const Uuid& id) {
  return unbind_zone(writes("unbind_nat_gateway_zone"), id, std::nullopt);
}

// Unbinds for one instance: if the gateway has moved from instance A to B, a release naming A gets
// a conflict and B stays bound.
Result<NatGateway> MemEdge::release_nat_gateway_zone(const Uuid& id, const Uuid& instance_id) {
  return unbind_zone(writes("release_nat_gateway_zone"), id, instance_id);
}

Result<bool> MemEdge::nat_gateway_zones_cleared(const Uuid& id) {
  return frame_.look(reads("nat_gateway_zones_cleared"), [&](const Inner& inner) -> Result<bool> {
    return TRY(stored(inner.net->nat_gateways, id))->zones_cleared();
  });
}

}  // namespace corvel::store::mem
