// What the control plane asks of its realizers (the agents of compute nodes and the edge
// clusters) and what they report back: port and NAT gateway generations, realization rows that
// never go backwards, the gateways and edge clusters as their views roll the rows up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/base/realization.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/net/edge_cluster.hpp"
#include "corveld-store/net/nat_gateway.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/ssh_relay.hpp"
#include "corveld-store/services/load_balancer.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store {

/// A step of a load balancer's direct address after its create began the binding.
enum class LoadBalancerAddressStep { Bind, Withdraw, Release };

/// Which load balancers a page lists: a project's, a VPC's (by `id`), or every one.
struct LbListScope {
  enum class Kind { ByProject, ByVpc, All };
  Kind kind = Kind::All;
  Uuid id;
};

/// What an ensure of a subnet's SSH relay found: the subnet wants none, or is being deleted; or
/// the relay, claimed for this ensure, already up, or held by another step.
struct SshRelayClaim {
  enum class Kind { Disabled, SubnetDeleting, Claimed, AlreadyActive, Busy };
  Kind kind = Kind::Disabled;
  std::optional<SshRelay> relay;  ///< With `Claimed`, `AlreadyActive` and `Busy`.
  bool operator==(const SshRelayClaim&) const = default;
};
/// The name an ensure's caller knows it by.
using RelayEnsureClaim = SshRelayClaim;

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

  // NAT gateways: made with their public address, driven through their lifecycle under a claim,
  // and bound to the zone of each placement, fenced by its epoch.

  /// Draws the address from the named external range, the named pool or the configured NAT
  /// egress pool (at most one may be named).
  virtual Result<NatGateway> create_nat_gateway(const Uuid& tenant_id, const Uuid& project_id,
                                                const Uuid& vpc_id, NewNatGateway request) = 0;
  virtual Result<NatGateway> get_nat_gateway(const Uuid& id) = 0;
  /// Refused while a route targets the gateway or a claimed state holds it.
  virtual Result<> delete_nat_gateway(const Uuid& id) = 0;
  /// Moves the state under the caller's claim; a repeat of a move already made under the same
  /// claim answers the gateway as it now stands.
  virtual Result<NatGateway> cas_nat_gateway_state(const Uuid& id, NatGatewayState from,
                                                   NatGatewayState to, NatGatewayClaim claim,
                                                   std::optional<std::string> condition) = 0;
  /// Records the zone of a placement whose epoch is above the gateway's.
  virtual Result<NatGateway> bind_nat_gateway_zone(const Uuid& id, const Uuid& subnet_id,
                                                   Ipv4Addr inside_ipv4,
                                                   NatGatewayZoneRef zone) = 0;
  virtual Result<NatGateway> unbind_nat_gateway_zone(const Uuid& id) = 0;
  /// Unbinds the zone realized by `instance_id`, and counts its placement as gone.
  virtual Result<NatGateway> release_nat_gateway_zone(const Uuid& id, const Uuid& instance_id) = 0;
  /// Whether every zone ever placed for the gateway was released.
  virtual Result<bool> nat_gateway_zones_cleared(const Uuid& id) = 0;
  /// In no fixed order, as are the three listings after it.
  virtual Result<std::vector<NatGateway>> list_nat_gateways_on_cn(const Uuid& cn_id) = 0;
  virtual Result<std::vector<NatGateway>> list_nat_gateways_in_vpc(const Uuid& vpc_id) = 0;
  virtual Result<std::vector<NatGateway>> list_nat_gateways_in_state(NatGatewayState state) = 0;
  /// The gateways in `state` whose lease is absent or ended at or before `cutoff`.
  virtual Result<std::vector<StaleNatGateway>> list_stale_nat_gateways(NatGatewayState state,
                                                                       Time cutoff) = 0;

  // Load balancers: made under the caller's id, changed one fenced change at a time, with the
  // direct address's binding steps and the NIC that carries that address.

  /// A repeat with an equal request answers the stored record; another request under the id is
  /// refused.
  virtual Result<LoadBalancer> create_load_balancer_with_id(const Uuid& id, const Uuid& tenant_id,
                                                            const Uuid& project_id,
                                                            NewLoadBalancer request, Time now) = 0;
  /// One change fenced on the generation the caller read.
  virtual Result<LoadBalancer> update_load_balancer(const Uuid& id, uint64_t expected_generation,
                                                    LoadBalancerChange change, Time now) = 0;
  /// Only a deleting load balancer that holds no address and no zone.
  virtual Result<> delete_load_balancer(const Uuid& id) = 0;
  virtual Result<Page<LoadBalancer>> list_load_balancers_page(LbListScope scope,
                                                              std::optional<Uuid> after,
                                                              uint64_t limit) = 0;
  /// Unchanged when the step was already taken.
  virtual Result<LoadBalancer> change_load_balancer_address(const Uuid& id,
                                                            const Uuid& external_ip_id,
                                                            uint64_t binding_generation,
                                                            LoadBalancerAddressStep step,
                                                            Time now) = 0;
  /// Makes, once, the NIC through which the zone `instance_id` carries the direct address.
  virtual Result<Nic> ensure_load_balancer_external_nic(const Uuid& id, const Uuid& instance_id,
                                                        uint64_t binding_generation) = 0;

  virtual Result<LoadBalancer> get_load_balancer(const Uuid& id) = 0;

  // Edge clusters: the resources a cluster owns must exist and suit its kind.
  virtual Result<EdgeCluster> create_edge_cluster(NewEdgeCluster request) = 0;
  virtual Result<EdgeCluster> get_edge_cluster(const Uuid& id) = 0;
  /// Leaves what it served as it is.
  virtual Result<> delete_edge_cluster(const Uuid& id) = 0;
  /// In no fixed order.
  virtual Result<std::vector<EdgeCluster>> list_edge_clusters() = 0;

  // NAS gateway sets, one per VPC, changed only as their own rules accept; the images of their
  // gateways and the storage addresses the gateways hold.
  virtual Result<NasGatewaySet> create_nas_gateway_set(NasGatewaySet set) = 0;
  virtual Result<NasGatewaySet> update_nas_gateway_set(const Uuid& id, NasGatewaySetChange change,
                                                       Time now) = 0;
  /// Only a deleting set with nothing left in it; a set that is gone is no refusal.
  virtual Result<> delete_nas_gateway_set(const Uuid& id) = 0;
  virtual Result<std::optional<NasGatewaySet>> get_nas_gateway_set(const Uuid& id) = 0;
  /// By id.
  virtual Result<std::vector<NasGatewaySet>> list_nas_gateway_sets() = 0;
  virtual Result<Instance> set_nas_gateway_image(const Uuid& instance_id, const Uuid& image_id) = 0;
  /// The address the holder holds in the scope, else the first free candidate.
  virtual Result<Ipv4Addr> claim_nas_storage_ip(const Uuid& scope_id,
                                                const std::vector<Ipv4Addr>& candidates,
                                                const Uuid& holder_id) = 0;
  /// Only the holder gives an address back; anything else changes nothing and is no refusal.
  virtual Result<> release_nas_storage_ip(const Uuid& scope_id, Ipv4Addr address,
                                          const Uuid& holder_id) = 0;

  // SSH relays, one per subnet, moved under their generation.

  /// Claims the subnet's relay for an ensure that must end by `deadline`.
  virtual Result<SshRelayClaim> claim_ssh_relay_ensure(const Uuid& subnet_id, Time deadline,
                                                       Time now) = 0;
  virtual Result<SshRelay> transition_ssh_relay(const Uuid& id, std::vector<SshRelayState> expected,
                                                std::optional<uint64_t> expected_generation,
                                                SshRelayState target,
                                                std::optional<Uuid> instance_id, Time now) = 0;
  /// Moves the relay from `expected` at its generation into failed, naming its cleanup job.
  virtual Result<SshRelay> fail_ssh_relay(const Uuid& id, SshRelayState expected,
                                          uint64_t expected_generation, Uuid instance_id,
                                          std::optional<Uuid> cleanup_job_id, Time now) = 0;
  /// Whatever its state; the tenant's slots follow.
  virtual Result<> delete_ssh_relay(const Uuid& id) = 0;
  /// A session through an active relay.
  virtual Result<SshRelay> touch_ssh_relay_session(const Uuid& id, Time now) = 0;
  virtual Result<uint64_t> count_tenant_relay_slots(const Uuid& tenant_id) = 0;
  virtual Result<std::optional<SshRelay>> get_ssh_relay_for_subnet(const Uuid& subnet_id) = 0;
  /// By id after `after`, at most `limit` of them.
  virtual Result<std::vector<SshRelay>> list_ssh_relays_page(std::optional<Uuid> after,
                                                             uint64_t limit) = 0;

  /// The VPC's gateway set with the smallest id; none when it has none.
  virtual Result<std::optional<NasGatewaySet>> get_nas_gateway_set_for_vpc(const Uuid& vpc_id) = 0;
  /// The edge clusters that serve the resource, in no fixed order.
  virtual Result<std::vector<EdgeCluster>> list_edge_clusters_for_resource(
      EdgeClusterResource resource) = 0;
};

}  // namespace corvel::store
