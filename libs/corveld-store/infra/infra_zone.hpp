// The control plane's record of one of its own zones, and the request that registers or updates
// it. A register creates a record in `Provisioning` or `Active` only; an existing record keeps its
// state, which only decommission moves on.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/network_resource_id.hpp"
#include "corveld-store/infra/zone_kind.hpp"
#include "corveld-store/infra/zone_state.hpp"

namespace corvel::store {

/// The tenant resource that an operator-owned zone realizes.
struct InfraZoneOwner {
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  NetworkResourceId resource;
  CORVEL_DESCRIBED;
};

struct InfraZone {
  Uuid id;
  InfraZoneKind kind;
  std::string alias;
  std::optional<Uuid> host_cn_uuid;  ///< Soft: the founder's node enrols after genesis.
  std::optional<Ipv4Addr> control_ip;
  std::optional<std::string> nic_tag;
  std::optional<Uuid> image_uuid;
  std::optional<std::string> image_stamp;
  InfraZoneProvenance provenance = InfraZoneProvenance::Genesis;
  std::optional<Uuid> provision_job_id;
  std::optional<Uuid> teardown_job_id;
  InfraZoneState state = InfraZoneState::Active;
  std::optional<InfraZoneOwner> owner;  ///< Only on zones that realize a tenant's resource.
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct RegisterInfraZone {
  InfraZoneKind kind;
  std::string alias;
  std::optional<Uuid> host_cn_uuid;
  std::optional<Ipv4Addr> control_ip;
  std::optional<std::string> nic_tag;
  std::optional<Uuid> image_uuid;
  std::optional<std::string> image_stamp;
  InfraZoneProvenance provenance = InfraZoneProvenance::Genesis;
  std::optional<Uuid> provision_job_id;
  std::optional<InfraZoneState> initial_state;  ///< Only for a new record; absent is `Active`.
  std::optional<InfraZoneOwner> owner;
  CORVEL_DESCRIBED;
};

/// The alias that a zone holds in the alias index: its own, until it is destroyed. No two zones
/// that are not destroyed share one.
std::optional<std::string> held_alias(const InfraZone& zone);

/// The refusal of a zone whose alias another zone holds: "infra zone alias already in use: {}".
Error alias_in_use(const InfraZone& zone);

/// Whether completing a delete job may destroy the zone: a zone whose state this version does
/// not know is refused, unchanged.
Result<> check_destroyable(const InfraZone& zone);

/// Marks the zone destroyed at `at`; its alias is then free for another zone.
void destroy_zone(InfraZone& zone, Time at);

/// The state that a record created by `request` starts in, or the conflict that refuses a kind
/// or provenance this version does not know, or a state that belongs to decommission.
Result<InfraZoneState> validated_initial_state(const RegisterInfraZone& request);

/// The record that registering `request` under `id` at `now` creates, in the settled `state`.
InfraZone new_infra_zone(const Uuid& id, RegisterInfraZone request, InfraZoneState state, Time now);

/// The record that registering `request` again leaves of `stored` at `now`: its placement,
/// image, alias and provision job replaced, its kind, provenance, state, teardown job and
/// creation kept, and its owner set once. Refused, in this order, for another kind, a destroyed
/// zone, or an owner other than the one it has.
Result<InfraZone> reregistered(const InfraZone& stored, RegisterInfraZone request, Time now);

/// Moves the zone to `target` at `now`: forward from provisioning to active or destroyed, from
/// active to retiring, from retiring back to active or on to destroyed. The state it has
/// changes nothing; any other move is refused, unchanged: "illegal infra zone state transition:
/// {} -> {}".
Result<> move_zone_state(InfraZone& zone, InfraZoneState target, Time now);

}  // namespace corvel::store
