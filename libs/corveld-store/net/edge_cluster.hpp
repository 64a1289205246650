// Edge clusters: the durable groups of edge microVM instances that carry the edge dataplane of
// network resources, one cluster for each NAT gateway in this version. A cluster holds any number
// of instances, so that adding one never changes the cluster's shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/base/realization.hpp"

namespace corvel::store {

enum class EdgeClusterKind { NatGateway, FloatingIpDecap, Shared };
CORVEL_DESCRIBED_ENUM(EdgeClusterKind);

/// A resource whose edge dataplane a cluster owns: only what can be placed on an edge.
struct EdgeClusterResource {
  struct NatGateway {
    Uuid nat_gateway_id;
    CORVEL_DESCRIBED;
  };
  struct FloatingIp {
    Uuid floating_ip_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(EdgeClusterResource, NatGateway, FloatingIp);
};

/// Whether a cluster of `kind` may own `resource`: a NAT gateway cluster NAT gateways, a
/// decapsulating one floating IPs, a shared one both.
bool edge_cluster_binds(EdgeClusterKind kind, const EdgeClusterResource& resource);

/// The host-side coordinate of one NIC of an edge instance.
struct EdgeNicCoord {
  std::string nic_tag;
  std::optional<std::string> mac;
  std::optional<IpAddr> ip;
  CORVEL_DESCRIBED;
};

enum class EdgeClusterInstanceState { Pending, Starting, Running, Stopping, Stopped, Failed };
CORVEL_DESCRIBED_ENUM(EdgeClusterInstanceState);

struct EdgeClusterInstance {
  Uuid id;
  Uuid cn_id;
  std::string kelbo_manifest_uri;
  EdgeNicCoord north_nic;
  EdgeNicCoord south_nic;
  std::string control_socket;
  EdgeClusterInstanceState state = EdgeClusterInstanceState::Pending;
  std::optional<std::string> last_error;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

/// A cluster as the store serves it.
struct EdgeCluster {
  Uuid id;
  std::string name;
  EdgeClusterKind kind = EdgeClusterKind::NatGateway;
  std::vector<EdgeClusterResource> bound_resources;
  std::vector<EdgeClusterInstance> instances;
  uint64_t desired_generation = 0;
  RealizedNetworkState realized;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

/// A cluster as the store keeps it: the view without `realized`.
struct EdgeClusterRecord {
  Uuid id;
  std::string name;
  EdgeClusterKind kind = EdgeClusterKind::NatGateway;
  std::vector<EdgeClusterResource> bound_resources;
  std::vector<EdgeClusterInstance> instances;
  uint64_t desired_generation = 0;
  Time created_at;
  Time updated_at;

  /// The served form, with the rows rolled up under this record's desired generation.
  EdgeCluster into_view(std::vector<Realization> rows) &&;

  CORVEL_DESCRIBED;
};

struct NewEdgeCluster {
  std::string name;
  EdgeClusterKind kind = EdgeClusterKind::NatGateway;
  std::vector<EdgeClusterResource> bound_resources;
  std::vector<EdgeClusterInstance> instances;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
