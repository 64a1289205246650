// What the control plane asks of its realizers (the agents of compute nodes and the edge
// clusters) and what they report back: port and NAT gateway generations, realization rows that
// never go backwards, the gateways and edge clusters as their views roll the rows up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/base/realization.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/net/edge_cluster.hpp"
#include "corveld-store/net/nat_gateway.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store {

class EdgeStore {
 public:
  virtual ~EdgeStore();

  /// 1 for a port never raised.
  virtual Result<uint64_t> get_port_generation(const Uuid& port_id) = 0;
  virtual Result<uint64_t> bump_port_generation(const Uuid& port_id) = 0;
  /// Stores the realizer's row for the resource; a generation below the stored row's is
  /// refused.
  virtual Result<> record_network_realization(NetworkResourceId resource, RealizerId realizer,
                                              uint64_t generation, RealizationStatus status,
                                              std::optional<std::string> message) = 0;
  /// The resource's rows, those of compute nodes first, each kind by realizer id.
  virtual Result<std::vector<Realization>> list_network_realizations(
      NetworkResourceId resource) = 0;

  virtual Result<uint64_t> bump_nat_gateway_generation(const Uuid& id) = 0;
  /// Sets or, with none, clears when the gateway stopped being wanted where it is.
  virtual Result<> set_nat_gateway_undesired_since(const Uuid& id, std::optional<Time> since) = 0;
  virtual Result<Page<NatGateway>> list_nat_gateways_in_state_page(NatGatewayState state,
                                                                   std::optional<Uuid> after,
                                                                   uint64_t limit) = 0;
  virtual Result<Page<NatGateway>> list_nat_gateways_page(const Uuid& vpc_id,
                                                          std::optional<Uuid> after,
                                                          uint64_t limit) = 0;

  /// Kept for callers of the index it once filled: does nothing and gives 0.
  virtual Result<uint64_t> backfill_ssh_relay_tenant_index() = 0;

  /// The VPC's gateway set with the smallest id; none when it has none.
  virtual Result<std::optional<NasGatewaySet>> get_nas_gateway_set_for_vpc(const Uuid& vpc_id) = 0;
  /// The edge clusters that serve the resource, in no fixed order.
  virtual Result<std::vector<EdgeCluster>> list_edge_clusters_for_resource(
      EdgeClusterResource resource) = 0;
};

}  // namespace corvel::store
