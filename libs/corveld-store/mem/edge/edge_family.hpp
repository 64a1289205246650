// `EdgeStore` in memory. Its bodies are split by subject: realizations.cpp holds port generations,
// realization rows and the reads of NAT gateways, edge clusters and NAS gateway sets;
// edge/nat_gateways.cpp the making, reading and deleting of NAT gateways and their queries;
// edge/nat_gateway_states.cpp their lifecycle and zone binding; edge/load_balancers.cpp and
// edge/load_balancer_addresses.cpp load balancers, their direct address and its NIC;
// edge/edge_clusters.cpp the edge clusters; edge/nas_gateway_sets.cpp the NAS gateway sets;
// edge/ssh_relays.cpp the SSH relays.
#pragma once

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Serves the edge calls of the store from memory: NAT gateways, load balancers, edge clusters, NAS
// gateway sets and SSH relays. The object keeps no rows of its own; its one field refers to a
// `Frame`, through which the bodies reach the shared state. A writing body passes its hooks and a
// callback to the frame's `change`, a reading one to `look`, and refusals come back as a `Result`.
// Many calls take an expected generation, state or holder, so that a caller states what it
// believes before asking for a change.
class MemEdge final : public EdgeStore {
 public:
  // `explicit` keeps a `Frame` from turning into a store by accident where a `MemEdge` is
  // expected.
  explicit MemEdge(Frame& frame) : frame_(frame) {}

  Result<uint64_t> get_port_generation(const Uuid& port_id) override;
  Result<uint64_t> bump_port_generation(const Uuid& port_id) override;
  // A report names the resource, the realizer and the generation it speaks of, so reports from
  // different realizers or about different generations can be told apart. The message is optional.
  Result<> record_network_realization(NetworkResourceId resource, RealizerId realizer,
                                      uint64_t generation, RealizationStatus status,
                                      std::optional<std::string> message) override;
  Result<std::vector<Realization>> list_network_realizations(NetworkResourceId resource) override;
  Result<uint64_t> bump_nat_gateway_generation(const Uuid& id) override;
  // `since` is optional: one call serves both to give a time and to give none.
  Result<> set_nat_gateway_undesired_since(const Uuid& id, std::optional<Time> since) override;
  // The cursor `after` is a gateway id rather than an offset, so a place in the list does not
  // depend on counting rows.
  Result<Page<NatGateway>> list_nat_gateways_in_state_page(NatGatewayState state,
                                                           std::optional<Uuid> after,
                                                           uint64_t limit) override;
  Result<Page<NatGateway>> list_nat_gateways_page(const Uuid& vpc_id, std::optional<Uuid> after,
                                                  uint64_t limit) override;
  Result<uint64_t> backfill_ssh_relay_tenant_index() override;
  // NAT gateways (edge/nat_gateways.cpp, edge/nat_gateway_states.cpp).
  Result<NatGateway> create_nat_gateway(const Uuid& tenant_id, const Uuid& project_id,
                                        const Uuid& vpc_id, NewNatGateway request) override;
  Result<NatGateway> get_nat_gateway(const Uuid& id) override;
  Result<> delete_nat_gateway(const Uuid& id) override;
  // The caller gives the state it believes in as `from` beside the wanted `to`. Swapping them
  // compiles without complaint, since both have the same type.
  Result<NatGateway> cas_nat_gateway_state(const Uuid& id, NatGatewayState from, NatGatewayState to,
                                           NatGatewayClaim claim,
                                           std::optional<std::string> condition) override;
  Result<NatGateway> bind_nat_gateway_zone(const Uuid& id, const Uuid& subnet_id,
                                           Ipv4Addr inside_ipv4, NatGatewayZoneRef zone) override;
  Result<NatGateway> unbind_nat_gateway_zone(const Uuid& id) override;
  // Unlike `unbind_nat_gateway_zone`, this names an instance, which the shared `unbind_zone` can
  // take as its `expected_instance`. The plain unbind has no instance to give, which is why that
  // parameter is optional.
  Result<NatGateway> release_nat_gateway_zone(const Uuid& id, const Uuid& instance_id) override;
  Result<bool> nat_gateway_zones_cleared(const Uuid& id) override;
  Result<std::vector<NatGateway>> list_nat_gateways_on_cn(const Uuid& cn_id) override;
  Result<std::vector<NatGateway>> list_nat_gateways_in_vpc(const Uuid& vpc_id) override;
  Result<std::vector<NatGateway>> list_nat_gateways_in_state(NatGatewayState state) override;
  // The caller chooses the cutoff, so how old counts as stale is not fixed by this interface.
  Result<std::vector<StaleNatGateway>> list_stale_nat_gateways(NatGatewayState state,
                                                               Time cutoff) override;

  // Load balancers (edge/load_balancers.cpp, edge/load_balancer_addresses.cpp).
  Result<LoadBalancer> create_load_balancer_with_id(const Uuid& id, const Uuid& tenant_id,
                                                    const Uuid& project_id, NewLoadBalancer request,
                                                    Time now) override;
  // `expected_generation` is the generation the caller last saw, given so that a change based on
  // an old read can be recognised.
  Result<LoadBalancer> update_load_balancer(const Uuid& id, uint64_t expected_generation,
                                            LoadBalancerChange change, Time now) override;
  Result<> delete_load_balancer(const Uuid& id) override;
  Result<Page<LoadBalancer>> list_load_balancers_page(LbListScope scope, std::optional<Uuid> after,
                                                      uint64_t limit) override;
  // Moves the address binding one step: bind, withdraw or release. When the step changes nothing,
  // the load balancer is returned as it stands and nothing is written.
  Result<LoadBalancer> change_load_balancer_address(const Uuid& id, const Uuid& external_ip_id,
                                                    uint64_t binding_generation,
                                                    LoadBalancerAddressStep step,
                                                    Time now) override;
  // May be repeated: when the same NIC is already stored, that one is returned. A different NIC
  // under the same id, or a MAC or address already in use, is a conflict.
  Result<Nic> ensure_load_balancer_external_nic(const Uuid& id, const Uuid& instance_id,
                                                uint64_t binding_generation) override;

  Result<LoadBalancer> get_load_balancer(const Uuid& id) override;

  // Edge clusters (edge/edge_clusters.cpp).
  Result<EdgeCluster> create_edge_cluster(NewEdgeCluster request) override;
  // Returns the stored record joined with its realization rows, so the answer can differ between
  // two reads even if the cluster itself was not changed.
  Result<EdgeCluster> get_edge_cluster(const Uuid& id) override;
  // Removes the cluster's own row and makes no call on the resources it was bound to. An unknown
  // id gives `not_found`.
  Result<> delete_edge_cluster(const Uuid& id) override;
  // Returns all clusters at once, without a cursor or a limit.
  Result<std::vector<EdgeCluster>> list_edge_clusters() override;

  // NAS gateway sets (edge/nas_gateway_sets.cpp).
  Result<NasGatewaySet> create_nas_gateway_set(NasGatewaySet set) override;
  Result<NasGatewaySet> update_nas_gateway_set(const Uuid& id, NasGatewaySetChange change,
                                               Time now) override;
  Result<> delete_nas_gateway_set(const Uuid& id) override;
  // A set that does not exist can be told as an empty optional in a successful result. Callers
  // must test both the `Result` and the optional before reading the set.
  Result<std::optional<NasGatewaySet>> get_nas_gateway_set(const Uuid& id) override;
  Result<std::vector<NasGatewaySet>> list_nas_gateway_sets() override;
  Result<Instance> set_nas_gateway_image(const Uuid& instance_id, const Uuid& image_id) override;
  // The caller offers several addresses and gets one back, so it must use the returned address and
  // not assume the first candidate.
  Result<Ipv4Addr> claim_nas_storage_ip(const Uuid& scope_id,
                                        const std::vector<Ipv4Addr>& candidates,
                                        const Uuid& holder_id) override;
  // Takes the scope, the address and the holder, the same facts that describe a claim, so a
  // release can be matched to the one who made it.
  Result<> release_nas_storage_ip(const Uuid& scope_id, Ipv4Addr address,
                                  const Uuid& holder_id) override;

  // SSH relays (edge/ssh_relays.cpp).
  Result<SshRelayClaim> claim_ssh_relay_ensure(const Uuid& subnet_id, Time deadline,
                                               Time now) override;
  // `expected` is a list, so one call can accept several starting states. The expected generation
  // may be left out here.
  Result<SshRelay> transition_ssh_relay(const Uuid& id, std::vector<SshRelayState> expected,
                                        std::optional<uint64_t> expected_generation,
                                        SshRelayState target, std::optional<Uuid> instance_id,
                                        Time now) override;
  // Stricter in its arguments than `transition_ssh_relay`: exactly one expected state, a
  // generation and an instance must be given. Only the cleanup job may be absent.
  Result<SshRelay> fail_ssh_relay(const Uuid& id, SshRelayState expected,
                                  uint64_t expected_generation, Uuid instance_id,
                                  std::optional<Uuid> cleanup_job_id, Time now) override;
  Result<> delete_ssh_relay(const Uuid& id) override;
  Result<SshRelay> touch_ssh_relay_session(const Uuid& id, Time now) override;
  Result<uint64_t> count_tenant_relay_slots(const Uuid& tenant_id) override;
  Result<std::optional<SshRelay>> get_ssh_relay_for_subnet(const Uuid& subnet_id) override;
  // Returns a plain list and not a `Page`, so the result carries no cursor of its own; a caller
  // that wants to go on has to take the next `after` from the rows.
  Result<std::vector<SshRelay>> list_ssh_relays_page(std::optional<Uuid> after,
                                                     uint64_t limit) override;

  Result<std::optional<NasGatewaySet>> get_nas_gateway_set_for_vpc(const Uuid& vpc_id) override;
  Result<std::vector<EdgeCluster>> list_edge_clusters_for_resource(
      EdgeClusterResource resource) override;

 private:
  /// The zone unbind of both `unbind_nat_gateway_zone` and `release_nat_gateway_zone`.
  Result<NatGateway> unbind_zone(const Hooks& hooks, const Uuid& id,
                                 const std::optional<Uuid>& expected_instance);

  // A reference, not an owned object: the frame must outlive this store. It also means a `MemEdge`
  // cannot be assigned to another one.
  Frame& frame_;
};

}  // namespace corvel::store::mem
