// NAT gateways made with their public address and MAC, read, deleted, and found by the compute
// node of their zone, their VPC, their state and their lapsed lease.
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/external_allocation.hpp"
#include "corveld-store/mem/routines/mint_unique_mac.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

// Creates, reads, deletes and lists NAT gateways in the net area. Creation runs from stateless
// request checks through ownership, limits and name checks to the address allocation, then builds
// the record with a fresh MAC, stores it and charges usage. Callers get views made by
// nat_gateway_view, not the stored records, except from the stale listing, which returns a short
// summary of each match. Listings by VPC and state go through the table's indexes, while the
// listing by compute node scans the whole table.
constexpr UsageDelta ONE_NAT_GATEWAY{.nat_gateways = 1};

/// The request's refusals that need no state: its name, and where its address comes from.
Result<> check_request(const NewNatGateway& request) {
  if (auto checked = check_basics("nat_gateway", request.name, 63, false); !checked) {
    return as_store_error(checked.error());
  }
  // Each has_value turns into 0 or 1, so the sum counts the sources named. A family together with
  // a pool gives 2 and is refused; no source at all gives 0 and is accepted, which leads to the
  // configured pool.
  const int selectors = int(request.family.has_value()) +
                        int(request.external_network_id.has_value()) +
                        int(request.pool_id.has_value());
  if (selectors > 1) {
    return conflict("family, external_network_id, and pool_id are mutually exclusive");
  }
  // A missing family compares unequal to V6 and passes. Here V6 can only stand alone, since V6
  // with a network or a pool was refused above.
  if (request.family == AddressFamily::V6) return conflict("NAT gateways serve IPv4 only");
  return {};
}

/// The public address for the gateway from the source the request names.
Result<ExternalAllocation> allocate_address(Inner& inner, const NewNatGateway& request,
                                            const Uuid& tenant_id, const Uuid& id,
                                            const std::optional<Uuid>& silo) {
  constexpr AddressPurpose PURPOSE = AddressPurpose::NatGateway;
  if (request.external_network_id) {
    auto range = named_external_range(inner, *request.external_network_id, tenant_id, silo);
    if (!range) {
      // A network that exists but isn't external is reported as not found, so the answer doesn't
      // tell the caller what that id belongs to. Other errors pass through unchanged.
      const auto* cause = range.error().find<StoreError>();
      if (cause && cause->is<StoreError::NotExternalSubnet>()) return not_found();
      return std::move(range.error());
    }
    const IpAddr address =
        TRY(alloc_external_in_subnet(inner, *range, AddressFamily::V4, PURPOSE, id, silo));
    return ExternalAllocation{address, range->id, range->nic_tag};
  }
  // The order of these branches carries no priority, because check_request has already refused a
  // request that names both a network and a pool.
  if (request.pool_id) {
    const auto members = TRY(named_pool_networks(inner, *request.pool_id, silo));
    return alloc_external_from_pool(inner, *request.pool_id, members, AddressFamily::V4, PURPOSE,
                                    id, silo);
  }
  // Reached when neither a network nor a pool is named. A requested family needs no handling here:
  // V4 is the one family that check_request lets through, and it is what this asks for.
  return alloc_from_configured_pool(inner, PURPOSE, AddressFamily::V4, id, silo);
}

// Tests each stored record and builds a view just for those kept, so the cost of a view isn't paid
// for the rest. Its results follow the table's own order.
template <class Keep>
std::vector<NatGateway> views_where(const Inner& inner, Keep&& keep) {
  std::vector<NatGateway> views;
  for (const auto& [id, gateway] : inner.net->nat_gateways) {
    if (keep(gateway)) views.push_back(nat_gateway_view(inner, gateway));
  }
  return views;
}

}  // namespace

// The public address is given out under the new gateway's id, so the id has to exist before the
// record does. It is drawn ahead of the change and goes unused if the request is refused.
Result<NatGateway> MemEdge::create_nat_gateway(const Uuid& tenant_id, const Uuid& project_id,
                                               const Uuid& vpc_id, NewNatGateway request) {
  const Uuid id = frame_.random_uuid();
  return frame_.change(
      writes("create_nat_gateway"), [&] { return check_request(request); },
      [&](Inner& inner) -> Result<NatGateway> {
        NetArea& net = *inner.net;
        // The VPC must belong to the tenant and then to the project. A wrong project answers not
        // found, just as if the VPC weren't there.
        const Vpc* vpc = TRY(owned(net.vpcs, vpc_id, tenant_id, &Vpc::tenant_id));
        if (vpc->project_id != project_id) return not_found();
        TRY(check_limits(inner, tenant_id, project_id, ONE_NAT_GATEWAY));
        if (request.subnet_id) {
          // The subnet is optional, but when given it must lie in the same VPC as the gateway.
          TRY(owned(net.subnets, *request.subnet_id, vpc_id, &Subnet::vpc_id));
        }
        // Names are unique within a VPC, not across them: the key is the pair of VPC and name, so
        // two VPCs can each have a gateway with the same name.
        if (net.nat_gateways.nat_gateway_names.contains(NameIn{vpc_id, request.name})) {
          return conflict("nat gateway with name {} already exists in vpc {}", quote(request.name),
                          vpc_id.to_string());
        }
        // The claimant's tenant, not the tenant_id argument, is passed to the allocation as the
        // silo.
        const Claimant claimant = TRY(tenant_claimant(inner, tenant_id));
        // The allocation is the first change: nothing refuses after it.
        const ExternalAllocation allocation =
            TRY(allocate_address(inner, request, tenant_id, id, claimant.tenant_id));
        const Time now = frame_.now();
        // The name is moved out of the request here, so nothing after this may read request.name.
        // The earlier uses, in the duplicate check and the allocation, are already done.
        NatGatewayRecord gateway{
            .id = id,
            .tenant_id = tenant_id,
            .project_id = project_id,
            .vpc_id = vpc_id,
            .name = std::move(request.name),
            .description = request.description.value_or(""),
            .family = AddressFamily::V4,
            .public_address = allocation.address,
            .external_network_id = allocation.network_id,
            .external_nic_tag = allocation.nic_tag,
            .external_mac =
                mint_unique_mac(inner, [&](size_t count) { return frame_.random_bytes(count); }),
            .subnet_id = request.subnet_id,
            .state = NatGatewayState::Pending,
            .desired_generation = 1,
            .created_at = now,
            .updated_at = now};
        TRY(net.nat_gateways.put(id, gateway));
        charge_usage(inner, tenant_id, project_id, ONE_NAT_GATEWAY, now);
        return nat_gateway_view(inner, gateway);
      });
}

Result<NatGateway> MemEdge::get_nat_gateway(const Uuid& id) {
  return frame_.look(reads("get_nat_gateway"), [&](const Inner& inner) -> Result<NatGateway> {
    return nat_gateway_view(inner, *TRY(stored(inner.net->nat_gateways, id)));
  });
}

// Routes are checked first, because a route left behind would name a gateway that no longer
// exists. Materializing and Reaping are refused as busy, and the caller can try again once the
// state has moved on. The cascade then does the actual removal.
Result<> MemEdge::delete_nat_gateway(const Uuid& id) {
  return frame_.change(writes("delete_nat_gateway"), [&](Inner& inner) -> Result<> {
    const NetArea& net = *inner.net;
    const NatGatewayRecord* gateway = TRY(stored(net.nat_gateways, id));
    if (!net.routes.routes_by_nat_gateway.ids(id).empty()) {
      return conflict("nat gateway {} is still referenced by routes", id.to_string());
    }
    if (gateway->state == NatGatewayState::Materializing ||
        gateway->state == NatGatewayState::Reaping) {
      return conflict("nat gateway {} is busy; retry shortly", id.to_string());
    }
    cascade_delete_nat_gateway(inner, id, frame_.now());
    return {};
  });
}

Result<std::vector<NatGateway>> MemEdge::list_nat_gateways_on_cn(const Uuid& cn_id) {
  return frame_.look(reads("list_nat_gateways_on_cn"),
                     [&](const Inner& inner) -> Result<std::vector<NatGateway>> {
                       return views_where(inner, [&](const NatGatewayRecord& g) {
                         // A gateway without a zone is on no compute node. The zone is tested
                         // first because host_cn_uuid can't be read without one.
                         return g.zone && g.zone->host_cn_uuid == cn_id;
                       });
                     });
}

Result<std::vector<NatGateway>> MemEdge::list_nat_gateways_in_vpc(const Uuid& vpc_id) {
  return frame_.look(reads("list_nat_gateways_in_vpc"),
                     [&](const Inner& inner) -> Result<std::vector<NatGateway>> {
                       std::vector<NatGateway> views;
                       const auto& gateways = inner.net->nat_gateways;
                       for (const Uuid& id : gateways.nat_gateways_by_vpc.ids(vpc_id)) {
                         // find is dereferenced without a null check, which holds as long as the
                         // index lists no id that the table has dropped. Changes to these records
                         // must keep the two in step.
                         views.push_back(nat_gateway_view(inner, *gateways.find(id)));
                       }
                       return views;
                     });
}

Result<std::vector<NatGateway>> MemEdge::list_nat_gateways_in_state(NatGatewayState state) {
  return frame_.look(reads("list_nat_gateways_in_state"),
                     [&](const Inner& inner) -> Result<std::vector<NatGateway>> {
                       std::vector<NatGateway> views;
                       const auto& gateways = inner.net->nat_gateways;
                       for (const Uuid& id : gateways.nat_gateways_by_state.ids(state)) {
                         views.push_back(nat_gateway_view(inner, *gateways.find(id)));
                       }
                       return views;
                     });
}

// Finds gateways in the given state that no live claim covers. They come back as id, placement
// epoch and whether a zone is bound, and not as full views.
Result<std::vector<StaleNatGateway>> MemEdge::list_stale_nat_gateways(NatGatewayState state,
                                                                      Time cutoff) {
  return frame_.look(
      reads("list_stale_nat_gateways"),
      [&](const Inner& inner) -> Result<std::vector<StaleNatGateway>> {
        std::vector<StaleNatGateway> stale;
        const auto& gateways = inner.net->nat_gateways;
        for (const Uuid& id : gateways.nat_gateways_by_state.ids(state)) {
          const NatGatewayRecord& g = *gateways.find(id);
          // A claim ending exactly at the cutoff counts as lapsed. With a cutoff of 100, an expiry
          // of 101 is skipped, while 100, 99 and a gateway with no expiry at all are listed.
          if (g.claim_expires_at && *g.claim_expires_at > cutoff) continue;
          stale.push_back(
              {.id = g.id, .placement_epoch = g.placement_epoch, .has_zone = g.zone.has_value()});
        }
        return stale;
      });
}

}  // namespace corvel::store::mem
