// `EdgeStore` in memory. Its bodies are split by subject: realizations.cpp holds port generations,
// realization rows and the reads of NAT gateways, edge clusters and NAS gateway sets.
#pragma once

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemEdge final : public EdgeStore {
 public:
  explicit MemEdge(Frame& frame) : frame_(frame) {}

  Result<uint64_t> get_port_generation(const Uuid& port_id) override;
  Result<uint64_t> bump_port_generation(const Uuid& port_id) override;
  Result<> record_network_realization(NetworkResourceId resource, RealizerId realizer,
                                      uint64_t generation, RealizationStatus status,
                                      std::optional<std::string> message) override;
  Result<std::vector<Realization>> list_network_realizations(NetworkResourceId resource) override;
  Result<uint64_t> bump_nat_gateway_generation(const Uuid& id) override;
  Result<> set_nat_gateway_undesired_since(const Uuid& id, std::optional<Time> since) override;
  Result<Page<NatGateway>> list_nat_gateways_in_state_page(NatGatewayState state,
                                                           std::optional<Uuid> after,
                                                           uint64_t limit) override;
  Result<Page<NatGateway>> list_nat_gateways_page(const Uuid& vpc_id, std::optional<Uuid> after,
                                                  uint64_t limit) override;
  Result<uint64_t> backfill_ssh_relay_tenant_index() override;
  Result<std::optional<NasGatewaySet>> get_nas_gateway_set_for_vpc(const Uuid& vpc_id) override;
  Result<std::vector<EdgeCluster>> list_edge_clusters_for_resource(
      EdgeClusterResource resource) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
