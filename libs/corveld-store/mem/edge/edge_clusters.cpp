// Edge clusters: made under a unique name with the resources their kind may own, read and listed
// with the rows their realizers report, and deleted without touching what they served.
#include <set>
#include <utility>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

// Keeps edge clusters as records in the net area and hands them out as views, which join a record
// with the realization rows found for its id. Creating one checks the name first, then name
// clashes and each bound resource against the stored tables, and only then writes. The small
// helpers name, order and look up a bound resource by its kind. Reads and lists share one function
// that builds the view, while a fresh cluster gets its view directly.
std::string_view kind_name(EdgeClusterKind kind) {
  switch (kind) {
    case EdgeClusterKind::NatGateway:
      return "NatGateway";
    case EdgeClusterKind::FloatingIpDecap:
      return "FloatingIpDecap";
    // Breaks out to the return after the switch, so the function ends with a value on every path.
    // A value outside the enumerators would also read as "Shared".
    case EdgeClusterKind::Shared:
      break;
  }
  return "Shared";
}

/// "nat_gateway:<id>" or "floating_ip:<id>".
std::string resource_label(const EdgeClusterResource& resource) {
  return resource.match(
      [](const EdgeClusterResource::NatGateway& g) {
        return "nat_gateway:" + g.nat_gateway_id.to_string();
      },
      [](const EdgeClusterResource::FloatingIp& f) {
        return "floating_ip:" + f.floating_ip_id.to_string();
      });
}

/// A resource as a key that orders: its kind, then the id it names.
std::pair<int, Uuid> resource_key(const EdgeClusterResource& resource) {
  // The number keeps the two kinds apart even when their ids are equal: id X gives (0, X) as a NAT
  // gateway and (1, X) as a floating IP, so listing both is no duplicate.
  return resource.match(
      [](const EdgeClusterResource::NatGateway& g) { return std::pair{0, g.nat_gateway_id}; },
      [](const EdgeClusterResource::FloatingIp& f) { return std::pair{1, f.floating_ip_id}; });
}

bool resource_exists(const NetArea& net, const EdgeClusterResource& resource) {
  return resource.match(
      [&](const EdgeClusterResource::NatGateway& g) {
        return net.nat_gateways.contains(g.nat_gateway_id);
      },
      [&](const EdgeClusterResource::FloatingIp& f) {
        return net.floating_ips.contains(f.floating_ip_id);
      });
}

EdgeCluster cluster_view(const Inner& inner, const EdgeClusterRecord& cluster) {
  auto rows = realization_rows(inner, NetworkResourceId::EdgeCluster{cluster.id});
  // `into_view` is called on a temporary copy, because the stored record is const here and must
  // stay whole for the next read.
  return EdgeClusterRecord(cluster).into_view(std::move(rows));
}

}  // namespace

Result<EdgeCluster> MemEdge::create_edge_cluster(NewEdgeCluster request) {
  const Uuid id = frame_.random_uuid();
  return frame_.change(
      writes("create_edge_cluster"),
      [&]() -> Result<> {
        // This first callback sees only the request and not the store, so a bad name is refused
        // before any table is looked at.
        if (auto checked = check_basics("edge_cluster", request.name, 63, false); !checked) {
          return as_store_error(checked.error());
        }
        return {};
      },
      [&](Inner& inner) -> Result<EdgeCluster> {
        NetArea& net = *inner.net;
        // The name is tested in the same callback that later stores the cluster, so the test and
        // the write work on the same state.
        if (net.edge_clusters.edge_cluster_names.contains(request.name)) {
          return conflict("edge cluster with name {} already exists", quote(request.name));
        }
        std::set<std::pair<int, Uuid>> listed;
        for (const EdgeClusterResource& resource : request.bound_resources) {
          // Each resource passes three tests in order: listed once, allowed for the kind, present
          // in the store. The order settles which error is seen. For the list [N, N] with N
          // allowed and present, the second N gives the conflict. A resource that is both of the
          // wrong kind and absent gives a conflict, not `not_found`.
          if (!listed.insert(resource_key(resource)).second) {
            return conflict("edge cluster resource {} is listed more than once",
                            resource_label(resource));
          }
          if (!edge_cluster_binds(request.kind, resource)) {
            return conflict("edge cluster kind {} cannot bind resource {}", kind_name(request.kind),
                            resource_label(resource));
          }
          if (!resource_exists(net, resource)) return not_found();
        }
        const Time now = frame_.now();
        // The request's name, resources and instances are moved out here, so nothing below may
        // read them from `request`. Both times come from one reading of the clock and are equal on
        // a new cluster.
        const EdgeClusterRecord cluster{.id = id,
                                        .name = std::move(request.name),
                                        .kind = request.kind,
                                        .bound_resources = std::move(request.bound_resources),
                                        .instances = std::move(request.instances),
                                        .desired_generation = 1,
                                        .created_at = now,
                                        .updated_at = now};
        TRY(net.edge_clusters.put(id, cluster));
        // The id was drawn for this call, so there are no realization rows to look up and the view
        // gets an empty list.
        return std::move(EdgeClusterRecord(cluster)).into_view({});
      });
}

Result<EdgeCluster> MemEdge::get_edge_cluster(const Uuid& id) {
  return frame_.look(reads("get_edge_cluster"), [&](const Inner& inner) -> Result<EdgeCluster> {
    return cluster_view(inner, *TRY(stored(inner.net->edge_clusters, id)));
  });
}

Result<> MemEdge::delete_edge_cluster(const Uuid& id) {
  return frame_.change(writes("delete_edge_cluster"), [&](Inner& inner) -> Result<> {
    // `erase` says whether there was a row. A second delete of the same id therefore gets
    // `not_found` rather than success.
    if (!inner.net->edge_clusters.erase(id)) return not_found();
    return {};
  });
}

Result<std::vector<EdgeCluster>> MemEdge::list_edge_clusters() {
  return frame_.look(reads("list_edge_clusters"),
                     [](const Inner& inner) -> Result<std::vector<EdgeCluster>> {
                       std::vector<EdgeCluster> views;
                       // An empty table gives an empty list, not an error. Each view does its own
                       // lookup of realization rows, so the cost grows with the number of
                       // clusters.
                       for (const auto& [id, cluster] : inner.net->edge_clusters) {
                         views.push_back(cluster_view(inner, cluster));
                       }
                       return views;
                     });
}

}  // namespace corvel::store::mem
