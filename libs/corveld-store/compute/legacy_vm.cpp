/*
 * Registers the stored form of a zone that a compute node reports but nothing here manages, and
 * builds the error that keeps such rows apart from managed instances.
 */
#include "corveld-store/compute/legacy_vm.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(
    LegacyVm,
    doc("Legacy VMs live in their own FDB keyspace (`legacy_vm/...`) and are visible "
        "only to fleet-admin operators via `/v1/system/legacy/vms`. They are NOT part "
        "of any tenant's workload tree until adopted (deferred Phase D)."),
    FIELD(vesprix_uuid).doc("Vesprix zone uuid. Stable across status reports."),
    FIELD(host_cn_uuid).doc("CN currently hosting the zone. Updated by the classifier when"),
    FIELD(legacy_owner_uuid).defaulted(), FIELD(alias).defaulted(), FIELD(brand).defaulted(),
    FIELD(state).defaulted(), FIELD(zone_state).defaulted(), FIELD(memory_bytes).defaulted(),
    FIELD(quota_bytes).defaulted(), FIELD(cpu_cap).defaulted(), FIELD(last_modified).defaulted(),
    FIELD(nics).defaulted(), FIELD(adoptable).defaulted(), FIELD(first_seen_at),
    FIELD(last_seen_at));

// Only builds the conflict: the caller has to find out that the uuid belongs to an instance, and
// return this in place of writing the row.
Error legacy_vm_is_instance(const Uuid& vesprix_uuid) {
  return conflict("vesprix_uuid {} already exists as a managed Instance", vesprix_uuid);
}

}  // namespace corvel::store
