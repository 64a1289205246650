/*
 * Decides what registering an infra zone does to its record and which lifecycle moves are legal.
 * For a new id, validated_initial_state settles the starting state and new_infra_zone builds the
 * record from it without checks of its own; for an id already stored, reregistered checks and
 * merges the request. The functions work on the values passed in and read no clock or storage, so
 * saving the result and comparing aliases across zones are left to the caller. Later state changes
 * go through move_zone_state, except that destroy_zone writes its state unchecked and relies on
 * check_destroyable having run first.
 */
#include "corveld-store/infra/infra_zone.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(InfraZoneOwner, doc("Which tenant-facing resource an operator-owned zone realizes."),
              FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id), FIELD(resource));

CORVEL_RECORD(
    InfraZone, FIELD(id), FIELD(kind), FIELD(alias),
    FIELD(host_cn_uuid)
        .defaulted()
        .doc("Vesprix `server_uuid` of the hosting CN — the same identity space as [`Cn`]. Soft "
             "reference: at genesis the founder CN has not enrolled yet, so no `Cn` row exists "
             "when this is written; it becomes joinable once the CN registers."),
    FIELD(control_ip).defaulted().doc("Control-network IP (etherstub or controller VLAN)."),
    FIELD(nic_tag).defaulted().doc("nic_tag name the control NIC rides."),
    FIELD(image_uuid).defaulted().doc("Image the zone was provisioned from, when known."),
    FIELD(image_stamp).defaulted().doc("Human-readable image stamp/version at provision time."),
    FIELD(provenance),
    FIELD(provision_job_id)
        .defaulted()
        .doc("The provision job's id, when `provenance` is `control_plane`."),
    FIELD(teardown_job_id).defaulted(), FIELD(state).defaulted(),
    FIELD(owner).defaulted().doc(
        "The tenant resource this zone realizes, for kinds that have one (today: "
        "`nat-gateway`). `None` for cluster infrastructure."),
    FIELD(created_at), FIELD(updated_at));

// A register also cannot carry a teardown job: new_infra_zone starts that field empty and
// reregistered keeps the stored value.
CORVEL_RECORD(
    RegisterInfraZone,
    doc("Body of `PUT /v1/system/hardware/infra-zones/{zone_uuid}` (register / upsert). "
        "Everything except the id (path parameter) and the server-assigned `state` / "
        "timestamps."),
    FIELD(kind), FIELD(alias), FIELD(host_cn_uuid).defaulted(), FIELD(control_ip).defaulted(),
    FIELD(nic_tag).defaulted(), FIELD(image_uuid).defaulted(), FIELD(image_stamp).defaulted(),
    FIELD(provenance), FIELD(provision_job_id).defaulted(),
    FIELD(initial_state)
        .defaulted()
        .doc("Lifecycle state when this register creates the record. Absent means `Active`, the "
             "posture of genesis self-registration, where the zone already exists. The "
             "zone-growth path passes `Provisioning`, so that the record exists before the zone "
             "does. Ignored when the register updates an existing record, whose `state` is "
             "always kept. Only \"provisioning\" and \"active\" are accepted; \"retiring\" and "
             "\"destroyed\" are a `StoreError::Conflict`."),
    FIELD(owner).defaulted().doc("See `owner`."));

// Checks kind, then provenance, then state, and reports the first failure. The value returned is
// what new_infra_zone expects as its state argument.
Result<InfraZoneState> validated_initial_state(const RegisterInfraZone& request) {
  if (!request.kind.fixed() || request.kind == InfraZoneKind::Unknown) {
    return conflict(
        "infra zone kind is not recognized by this corveld version; upgrade corveld before "
        "registering this kind");
  }
  if (request.provenance == InfraZoneProvenance::Unknown) {
    return conflict(
        "infra zone provenance is not recognized by this corveld version; upgrade corveld "
        "before registering this provenance");
  }
  // Absence is turned into Active before the test, so one condition covers every case: absent and
  // Provisioning pass, while Retiring, Destroyed and Unknown are refused.
  auto state = request.initial_state.value_or(InfraZoneState::Active);
  if (state != InfraZoneState::Provisioning && state != InfraZoneState::Active) {
    return conflict("initial_state must be provisioning or active, not {}",
                    record::wire_name(state));
  }
  return state;
}

// A destroyed record still has its alias text, so code that checks uniqueness must ask here and
// not read zone.alias directly.
std::optional<std::string> held_alias(const InfraZone& zone) {
  if (zone.state == InfraZoneState::Destroyed) return std::nullopt;
  return zone.alias;
}

Error alias_in_use(const InfraZone& zone) {
  return conflict("infra zone alias already in use: {}", zone.alias);
}

// Wider than allowed_move: an Active zone passes here although the table has no direct step from
// Active to Destroyed. An already destroyed zone passes too.
Result<> check_destroyable(const InfraZone& zone) {
  if (zone.state == InfraZoneState::Unknown) {
    return conflict("cannot complete infra zone delete for {}: unknown lifecycle state", zone.id);
  }
  return {};
}

// Does not look at the present state, and a second call moves updated_at again. Alias, owner and
// job ids stay in the record.
void destroy_zone(InfraZone& zone, Time at) {
  zone.state = InfraZoneState::Destroyed;
  zone.updated_at = at;
}

// The state parameter decides, and request.initial_state is not read here. Both timestamps get the
// same now, so a record that was never changed has created_at equal to updated_at.
InfraZone new_infra_zone(const Uuid& id, RegisterInfraZone request, InfraZoneState state,
                         Time now) {
  return InfraZone{.id = id,
                   .kind = std::move(request.kind),
                   .alias = std::move(request.alias),
                   .host_cn_uuid = request.host_cn_uuid,
                   .control_ip = request.control_ip,
                   .nic_tag = std::move(request.nic_tag),
                   .image_uuid = request.image_uuid,
                   .image_stamp = std::move(request.image_stamp),
                   .provenance = request.provenance,
                   .provision_job_id = request.provision_job_id,
                   .teardown_job_id = std::nullopt,
                   .state = state,
                   .owner = std::move(request.owner),
                   .created_at = now,
                   .updated_at = now};
}

Result<InfraZone> reregistered(const InfraZone& stored, RegisterInfraZone request, Time now) {
  // The order of the checks decides the message: a destroyed zone registered again under another
  // kind is reported as a kind mismatch.
  if (!(stored.kind == request.kind)) {
    return conflict("infra zone {} is registered as kind {}, not {}", stored.id,
                    stored.kind.as_str(), request.kind.as_str());
  }
  if (stored.state == InfraZoneState::Destroyed) {
    return conflict("infra zone {} is destroyed; zone uuids are never reused", stored.id);
  }
  // This is a conflict only when both sides name an owner and the two differ. A request without an
  // owner passes and cannot clear the stored one.
  if (request.owner && stored.owner && !(*request.owner == *stored.owner)) {
    return conflict("infra zone {} already realizes a different resource", stored.id);
  }
  // Working on a copy leaves the stored record as it was. Whatever is not assigned below carries
  // over, so a different provenance or initial_state in the request is ignored without an error.
  InfraZone zone = stored;
  zone.alias = std::move(request.alias);
  // Optional fields are overwritten even when the request leaves them empty: a register without
  // control_ip erases the stored address. A caller must therefore send the full set each time.
  zone.host_cn_uuid = request.host_cn_uuid;
  zone.control_ip = request.control_ip;
  zone.nic_tag = std::move(request.nic_tag);
  zone.image_uuid = request.image_uuid;
  zone.image_stamp = std::move(request.image_stamp);
  zone.provision_job_id = request.provision_job_id;
  if (!zone.owner) zone.owner = std::move(request.owner);
  zone.updated_at = now;
  return zone;
}

namespace {

// Answers for moves between two different states; an equal pair gives false here, because
// move_zone_state settles that case beforehand. Unknown is neither a source nor a target of any
// move.
bool allowed_move(InfraZoneState from, InfraZoneState to) {
  using enum InfraZoneState;
  switch (from) {
    case Provisioning:
      return to == Active || to == Destroyed;
    // An active zone has to pass through Retiring, so reaching Destroyed takes two moves.
    case Active:
      return to == Retiring;
    case Retiring:
      return to == Active || to == Destroyed;
    // Destroyed is final, and a state this version cannot read is left alone.
    case Destroyed:
    case Unknown:
      return false;
  }
  return false;
}

}  // namespace

Result<> move_zone_state(InfraZone& zone, InfraZoneState target, Time now) {
  // Asking for the present state succeeds without touching updated_at, so a repeated call has no
  // effect. This holds for Destroyed and Unknown as well.
  if (zone.state == target) return {};
  if (!allowed_move(zone.state, target)) {
    return conflict("illegal infra zone state transition: {} -> {}", record::wire_name(zone.state),
                    record::wire_name(target));
  }
  zone.state = target;
  zone.updated_at = now;
  return {};
}

}  // namespace corvel::store
