// What the control plane asks of its realizers and what they report: port generations, the rows
// of each resource (which never go backwards), and the NAT gateways and edge clusters as their
// views roll those rows up.
#include <limits>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

/// A port never raised is at 1.
constexpr uint64_t FIRST_PORT_GENERATION = 1;

// Shared by the paged listings by state and by VPC, which differ in the index set they pass.
// index_page picks the ids, and the lambda turns an id into a view, so ids outside the page
// needn't have views built. The ids must come from the table's own index, because the lookup
// dereferences find without a check.
Page<NatGateway> gateway_page(const Inner& inner, const std::set<Uuid>& ids,
                              const std::optional<Uuid>& after, uint64_t limit) {
  const auto& gateways = inner.net->nat_gateways;
  return index_page<NatGateway>(ids, after, limit, MAX_PAGE,
                                [&](const Uuid& id) -> std::optional<NatGateway> {
                                  return nat_gateway_view(inner, *gateways.find(id));
                                });
}

}  // namespace

std::unique_ptr<EdgeStore> make_edge_store(Frame& frame) {
  return std::make_unique<MemEdge>(frame);
}

// Reading a port that was never raised gives 1 and adds no entry to the map.
Result<uint64_t> MemEdge::get_port_generation(const Uuid& port_id) {
  return frame_.look(reads("get_port_generation"), [&](const Inner& inner) -> Result<uint64_t> {
    return copy_if_stored(inner.net->port_generations, port_id).value_or(FIRST_PORT_GENERATION);
  });
}

// Returns the new generation. A port with no entry counts as 1, so its first raise stores and
// returns 2, and the next one 3. The load balancer update raises the same map by the same rule, so
// the two must keep agreeing on that starting value.
Result<uint64_t> MemEdge::bump_port_generation(const Uuid& port_id) {
  return frame_.change(writes("bump_port_generation"), [&](Inner& inner) -> Result<uint64_t> {
    auto& generations = inner.net->port_generations;
    const auto found = generations.find(port_id);
    const uint64_t current = found == generations.end() ? FIRST_PORT_GENERATION : found->second;
    // Adding 1 to the maximum would wrap to 0 and make the newest generation look like the oldest,
    // so the raise is refused instead.
    if (current == std::numeric_limits<uint64_t>::max()) {
      return Error::of(
          StoreError{StoreError::Backend{"port generation overflow (operationally unreachable)"}});
    }
    return generations[port_id] = current + 1;
  });
}

// Keeps one row per resource and realizer, and a new report replaces that realizer's earlier one.
// Reports from other realizers of the same resource stay as they are.
Result<> MemEdge::record_network_realization(NetworkResourceId resource, RealizerId realizer,
                                             uint64_t generation, RealizationStatus status,
                                             std::optional<std::string> message) {
  return frame_.change(writes("record_network_realization"), [&](Inner& inner) -> Result<> {
    auto& rows = inner.net->realizations;
    // The key copies the realizer's kind and id, and must be built before realizer is moved into
    // the row further down.
    const RealizerKey key{std::string(realizer.kind_tag()), realizer.id()};
    const auto of_resource = rows.find(resource);
    // Stays null when the resource has no rows yet or this realizer hasn't reported on it, which
    // is how the check below learns that this is a first report.
    const Realization* stored_row = nullptr;
    if (of_resource != rows.end()) {
      if (const auto row = of_resource->second.find(key); row != of_resource->second.end())
        stored_row = &row->second;
    }
    // The lookup above uses find, and operator[] comes after this check, so a refused report
    // leaves no empty entry behind for the resource.
    TRY(check_realization_report(stored_row, resource.kind_tag(), resource.id(), generation));
    rows[resource].insert_or_assign(key, Realization{.realizer = std::move(realizer),
                                                     .generation = generation,
                                                     .status = status,
                                                     .last_reported_at = frame_.now(),
                                                     .message = std::move(message)});
    return {};
  });
}

// Uses the same realization_rows helper as the edge cluster listing, so both read a resource's
// rows in the same way.
Result<std::vector<Realization>> MemEdge::list_network_realizations(NetworkResourceId resource) {
  return frame_.look(reads("list_network_realizations"),
                     [&](const Inner& inner) -> Result<std::vector<Realization>> {
                       return realization_rows(inner, resource);
                     });
}

// Raises the generation the gateway should reach, and returns it so the caller knows which number
// to wait for in the realizers' reports.
Result<uint64_t> MemEdge::bump_nat_gateway_generation(const Uuid& id) {
  return frame_.change(writes("bump_nat_gateway_generation"),
                       [&](Inner& inner) -> Result<uint64_t> {
                         // in_place gives access to the stored record itself, so the raise takes
                         // effect without a put. The reference is needed: with a plain auto the
                         // change would go to a copy and be lost.
                         auto& gateway = *TRY(stored(inner.net->nat_gateways.in_place(), id));
                         gateway.raise_desired(frame_.now());
                         return gateway.desired_generation;
                       });
}

// Passing no time clears the mark. The record is edited in place, which suits these two fields
// because neither is part of the VPC, state or name that gateways are looked up by. A change to
// one of those belongs in a put.
Result<> MemEdge::set_nat_gateway_undesired_since(const Uuid& id, std::optional<Time> since) {
  return frame_.change(writes("set_nat_gateway_undesired_since"), [&](Inner& inner) -> Result<> {
    auto& gateway = *TRY(stored(inner.net->nat_gateways.in_place(), id));
    gateway.undesired_since = since;
    gateway.updated_at = frame_.now();
    return {};
  });
}

// The set of matching ids is read afresh for each page. A gateway that changes state between two
// calls can therefore appear in, or drop out of, later pages.
Result<Page<NatGateway>> MemEdge::list_nat_gateways_in_state_page(NatGatewayState state,
                                                                  std::optional<Uuid> after,
                                                                  uint64_t limit) {
  return frame_.look(reads("list_nat_gateways_in_state_page"),
                     [&](const Inner& inner) -> Result<Page<NatGateway>> {
                       return gateway_page(inner,
                                           inner.net->nat_gateways.nat_gateways_by_state.ids(state),
                                           after, limit);
                     });
}

Result<Page<NatGateway>> MemEdge::list_nat_gateways_page(const Uuid& vpc_id,
                                                         std::optional<Uuid> after,
                                                         uint64_t limit) {
  return frame_.look(
      reads("list_nat_gateways_page"), [&](const Inner& inner) -> Result<Page<NatGateway>> {
        return gateway_page(inner, inner.net->nat_gateways.nat_gateways_by_vpc.ids(vpc_id), after,
                            limit);
      });
}

Result<uint64_t> MemEdge::backfill_ssh_relay_tenant_index() {
  return 0;  // the relays carry their tenant themselves; there is nothing to fill
}

Result<std::optional<NasGatewaySet>> MemEdge::get_nas_gateway_set_for_vpc(const Uuid& vpc_id) {
  return frame_.look(reads("get_nas_gateway_set_for_vpc"),
                     [&](const Inner& inner) -> Result<std::optional<NasGatewaySet>> {
                       const auto& sets = inner.services->nas_gateway_set;
                       const auto& ids = sets.nas_gateway_sets_by_vpc.ids(vpc_id);
                       if (ids.empty()) return std::nullopt;
                       // Taking the first id is enough, because create_nas_gateway_set refuses a
                       // second set for the same VPC.
                       return *sets.find(*ids.begin());
                     });
}

// Goes from the resource to its cluster ids through an index, then joins each cluster with the
// realization rows reported for it under its own id. A resource with no clusters gives an empty
// list.
Result<std::vector<EdgeCluster>> MemEdge::list_edge_clusters_for_resource(
    EdgeClusterResource resource) {
  return frame_.look(
      reads("list_edge_clusters_for_resource"),
      [&](const Inner& inner) -> Result<std::vector<EdgeCluster>> {
        const auto& clusters = inner.net->edge_clusters;
        std::vector<EdgeCluster> found;
        for (const Uuid& id : clusters.edge_clusters_by_resource.ids(edge_resource_key(resource))) {
          auto rows = realization_rows(inner, NetworkResourceId::EdgeCluster{id});
          // Wrapping the record in EdgeClusterRecord makes a temporary copy for into_view to work
          // on, so the stored cluster isn't touched. The rows are moved in, as they were gathered
          // for this one view.
          found.push_back(EdgeClusterRecord(*clusters.find(id)).into_view(std::move(rows)));
        }
        return found;
      });
}

}  // namespace corvel::store::mem
