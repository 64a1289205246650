/*
 * Describes the edge cluster types to the record layer, decides which resources a kind of cluster
 * may own, and turns a stored cluster into the one that is served. The stored and the served form
 * share every field but `realized`, which `into_view` works out from the realization rows and the
 * desired generation. A field added to a cluster therefore has to go into both structs, both
 * descriptions and the conversion.
 */
#include "corveld-store/net/edge_cluster.hpp"

#include <utility>

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(EdgeClusterKind,
            doc("The dataplane responsibility that an edge cluster owns, which decides the "
                "resources it may bind."),
            MEMBER(NatGateway, "nat_gateway"), MEMBER(FloatingIpDecap, "floating_ip_decap"),
            MEMBER(Shared, "shared"));

CORVEL_RECORD(EdgeClusterResource::NatGateway, FIELD(nat_gateway_id));
CORVEL_RECORD(EdgeClusterResource::FloatingIp, FIELD(floating_ip_id));

CORVEL_UNION(EdgeClusterResource,
             doc("Resource whose edge dataplane is owned by an [`EdgeCluster`]. Kept narrower "
                 "than [`NetworkResourceId`] so only edge-placeable intent records can be bound "
                 "to an edge cluster."),
             internal("kind"), ALTERNATIVE(NatGateway, "nat_gateway"),
             ALTERNATIVE(FloatingIp, "floating_ip"));

CORVEL_RECORD(EdgeNicCoord,
              doc("The host-side coordinate of one NIC of an edge instance, assigned by the "
                  "placer or the materializer and kept as durable placement data."),
              FIELD(nic_tag), FIELD(mac).omit_empty(), FIELD(ip).omit_empty());

CORVEL_ENUM(EdgeClusterInstanceState, MEMBER(Pending, "pending"), MEMBER(Starting, "starting"),
            MEMBER(Running, "running"), MEMBER(Stopping, "stopping"), MEMBER(Stopped, "stopped"),
            MEMBER(Failed, "failed"));

CORVEL_RECORD(EdgeClusterInstance,
              doc("One concrete edge microVM instance selected for an edge cluster."), FIELD(id),
              FIELD(cn_id), FIELD(kelbo_manifest_uri), FIELD(north_nic), FIELD(south_nic),
              FIELD(control_socket), FIELD(state), FIELD(last_error).omit_empty(),
              FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(EdgeCluster,
              doc("One durable edge dataplane group. Its `realized` is computed from the "
                  "cluster's realization rows each time it is read, never stored."),
              FIELD(id), FIELD(name), FIELD(kind), FIELD(bound_resources).defaulted(),
              FIELD(instances).defaulted(), FIELD(desired_generation), FIELD(realized),
              FIELD(created_at), FIELD(updated_at));

// Leaves out `realized`, so that an outdated rollup can never be saved and read back as the
// present state.
CORVEL_RECORD(EdgeClusterRecord, doc("An edge cluster as the store keeps it."), FIELD(id),
              FIELD(name), FIELD(kind), FIELD(bound_resources).defaulted(),
              FIELD(instances).defaulted(), FIELD(desired_generation), FIELD(created_at),
              FIELD(updated_at));

CORVEL_RECORD(NewEdgeCluster,
              doc("The request that creates an edge cluster. This version creates a "
                  "system-owned cluster bound to a NAT gateway; placement and instance "
                  "membership are left to later stages."),
              FIELD(name), FIELD(kind), FIELD(bound_resources).defaulted(),
              FIELD(instances).defaulted());

// Looks at the type of the resource alone, not at its id or at whether another cluster owns it.
bool edge_cluster_binds(EdgeClusterKind kind, const EdgeClusterResource& resource) {
  // Without a default case, a compiler that checks enum switches can warn when a new kind has no
  // case here.
  switch (kind) {
    case EdgeClusterKind::NatGateway:
      return resource.is<EdgeClusterResource::NatGateway>();
    case EdgeClusterKind::FloatingIpDecap:
      return resource.is<EdgeClusterResource::FloatingIp>();
    case EdgeClusterKind::Shared:
      // Accepts whatever the union can hold, so an alternative added to it later is accepted here
      // without a change.
      return true;
  }
  // Reached only when `kind` holds a value outside its enumerators, as a cast can produce; such a
  // cluster binds nothing.
  return false;
}

// Callable only on an rvalue, because the name and both lists are moved out of the record; read
// what else is needed from them before. The rows must be this cluster's own, since nothing here
// compares them with `id`.
EdgeCluster EdgeClusterRecord::into_view(std::vector<Realization> rows) && {
  // The initializers must keep the declaration order of `EdgeCluster`, and a member left out would
  // take its default value.
  return EdgeCluster{
      .id = id,
      .name = std::move(name),
      .kind = kind,
      .bound_resources = std::move(bound_resources),
      .instances = std::move(instances),
      .desired_generation = desired_generation,
      .realized = RealizedNetworkState::from_rows(desired_generation, std::move(rows)),
      .created_at = created_at,
      .updated_at = updated_at,
  };
}

}  // namespace corvel::store
