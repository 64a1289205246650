// NAT gateways: the egress point of a VPC. A gateway reserves one public address; one zone, placed
// on a compute node, realizes it. The store keeps `NatGatewayRecord`, which adds the placement
// claim and the cleared epoch, and serves `NatGateway`, which adds the realization roll-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/realization.hpp"
#include "corveld-store/net/address_family.hpp"

namespace corvel::store {

enum class NatGatewayState {
  Pending,
  Materializing,
  Active,
  Degraded,
  Reaping,
  Failed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(NatGatewayState);

/// The state's value name, as refusals write it: "Pending".
std::string_view nat_gateway_state_name(NatGatewayState state);

/// Whether the reconciler may move a gateway from `from` to `to`: along the lifecycle, or from
/// a known state to itself.
bool nat_gateway_transition_allowed(NatGatewayState from, NatGatewayState to);

/// How long a claim, or the zone last bound, holds a gateway before it counts as stale.
inline constexpr uint64_t NAT_GATEWAY_LEASE_SECONDS = 1200;

/// Where the zone that realizes a gateway is placed.
struct NatGatewayZoneRef {
  Uuid zone_uuid;
  Uuid host_cn_uuid;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  Uuid instance_id;
  Uuid port_id;
  uint64_t placement_epoch = 0;
  Time placed_at;
  CORVEL_DESCRIBED;
};

/// What a caller presents with a change of a gateway's state.
struct NatGatewayClaim {
  Uuid token;
  uint64_t placement_epoch = 0;
  CORVEL_DESCRIBED;
};

/// A gateway as the store serves it.
struct NatGateway {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  std::string name;
  std::string description;
  AddressFamily family = AddressFamily::V4;
  IpAddr public_address;
  std::optional<Uuid> external_network_id;
  std::optional<Uuid> external_nic_tag;
  std::optional<std::string> external_mac;
  std::optional<Uuid> subnet_id;
  std::optional<Ipv4Addr> inside_ipv4;
  std::optional<Ipv6Addr> inside_ipv6;
  NatGatewayState state = NatGatewayState::Pending;
  std::optional<std::string> condition;
  std::optional<Time> undesired_since;
  uint64_t desired_generation = 0;
  uint64_t placement_epoch = 0;
  std::optional<NatGatewayZoneRef> zone;
  RealizedNetworkState realized;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

/// A gateway as the store keeps it: the view's members but `realized`, and the claim.
struct NatGatewayRecord {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  std::string name;
  std::string description;
  AddressFamily family = AddressFamily::V4;
  IpAddr public_address;
  std::optional<Uuid> external_network_id;
  std::optional<Uuid> external_nic_tag;
  std::optional<std::string> external_mac;
  std::optional<Uuid> subnet_id;
  std::optional<Ipv4Addr> inside_ipv4;
  std::optional<Ipv6Addr> inside_ipv6;
  NatGatewayState state = NatGatewayState::Pending;
  std::optional<std::string> condition;
  std::optional<Time> undesired_since;
  uint64_t desired_generation = 0;
  uint64_t placement_epoch = 0;
  std::optional<NatGatewayZoneRef> zone;
  std::optional<NatGatewayClaim> claim;
  std::optional<Time> claim_expires_at;
  /// The placement epoch up to which the gateway's zones are known to be gone.
  uint64_t cleared_epoch = 0;
  Time created_at;
  Time updated_at;

  /// Whether the caller already made this move under this claim, so that it replays it.
  bool replays(NatGatewayState to, const NatGatewayClaim& presented) const;
  /// Moves the state under the caller's claim: refused when the gateway is not in `from`, was
  /// placed again since the claim was taken, or may not move so. A claimed state (materializing,
  /// reaping) takes the claim with a fresh lease; any other state holds neither.
  Result<> move_state(NatGatewayState from, NatGatewayState to, const NatGatewayClaim& presented,
                      std::optional<std::string> new_condition, Time now);
  /// Records a zone placed at a later epoch than the current one, with its inside port, and
  /// renews the lease; the desired generation rises by one.
  Result<> bind_zone(const Uuid& inside_subnet, Ipv4Addr inside, NatGatewayZoneRef placed,
                     Time now);
  /// Whether every zone ever placed for the gateway is known to be gone.
  bool zones_cleared() const { return !zone && cleared_epoch >= placement_epoch; }
  /// Detaches the zone and the inside addresses. When `fenced` (the caller named the zone it
  /// expected, and checked it) and a zone was bound, its epoch counts as cleared. Nothing else
  /// changes; the desired generation is not raised.
  void unbind_zone(bool fenced, Time now);

  /// One more wire-affecting change: the desired generation rises by one, stamped `now`.
  void raise_desired(Time now);

  /// The served form, with the rows rolled up under this record's desired generation.
  NatGateway into_view(std::vector<Realization> rows) &&;

  CORVEL_DESCRIBED;
};

/// A gateway whose claim lease is absent or has run out.
struct StaleNatGateway {
  Uuid id;
  uint64_t placement_epoch = 0;
  bool has_zone = false;
  CORVEL_DESCRIBED;
};

struct NewNatGateway {
  std::string name;
  std::optional<std::string> description;
  std::optional<AddressFamily> family;
  std::optional<Uuid> external_network_id;
  std::optional<Uuid> pool_id;
  std::optional<Uuid> subnet_id;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
