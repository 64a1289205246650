/*
 * Describes the capacity that a saga holds on a node, and supplies the two refusals that go with
 * making a reservation: the node is not approved, or the saga already holds one there. Neither
 * helper writes or looks up a row.
 */
#include "corveld-store/compute/cn_reservation.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(DeviceReservation, FIELD(kind), FIELD(model), FIELD(count));

// The units differ by resource: 2.5 vCPUs are 250 `cpu_units`, memory is in megabytes and disk in
// bytes, so a scorer has to convert before it subtracts from reported capacity.
CORVEL_RECORD(
    CnReservation,
    doc("The resources that one saga holds on one CN for one instance. The scorers of the next "
        "`designate` read this row and subtract its resources from the CN's free capacity; the "
        "two-row compare-and-swap in which it is written is what closes the race that "
        "bin-packing placement cannot survive."),
    FIELD(server_uuid), FIELD(saga_id), FIELD(instance_id),
    FIELD(cpu_units).doc("The CPU reserved, in hundredths of a vCPU: 1 vCPU = 100 `cpu_units`, "
                         "the `cpu_cap` convention of the legacy placement rules."),
    FIELD(ram_mb),
    FIELD(disk).defaulted().doc("The reservation on each zpool, in bytes. The keys are pool "
                                "names as in `CnCapacity.zpools[].name`."),
    FIELD(devices).defaulted(), FIELD(created_at), FIELD(expires_at), FIELD(created_by_sec_id),
    FIELD(created_at_epoch));

Result<> check_reservable(const Cn& cn) {
  if (cn.state == CnState::Approved) return {};
  return conflict("cn {} is {}, not approved; cannot reserve capacity", cn.server_uuid,
                  cn_state_name(cn.state));
}

// Only builds the error; the caller detects the duplicate. A reservation is identified by node and
// saga together, so one saga may hold capacity on several nodes.
Error reservation_exists(const Uuid& server_uuid, const Uuid& saga_id) {
  return Error::of(StoreError{StoreError::AlreadyExists{
      fmt::format("cn-reservation/{}/{} already exists", server_uuid, saga_id)}});
}

}  // namespace corvel::store
