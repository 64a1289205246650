/*
 * Lists the fields of a VM observation run for reading and writing. Runs are part of the content
 * that a summary's digest covers, so renaming, reordering or adding a field here can change the
 * digests of summaries.
 */
#include "corveld-metering/observation_run.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

// A run without a silo leaves `silo_id` out, whereas its other absent values are written as null.
CORVEL_RECORD(VmObservationRun, doc("Adjacent compatible positive observations of one VM."),
              FIELD(vm_uuid), FIELD(run_ordinal),
              FIELD(first_minute).doc("First minute of the period this run covers."),
              FIELD(last_minute),
              FIELD(first_observed_at)
                  .doc("Diagnostic only. Accounting uses the minute, not the wall clock."),
              FIELD(last_observed_at), FIELD(observation_count), FIELD(largest_gap_millis),
              FIELD(cn_boot_time), FIELD(state), FIELD(zone_state), FIELD(brand),
              FIELD(do_not_inventory), FIELD(cpu_cap), FIELD(memory_bytes), FIELD(datasets),
              FIELD(billing_id), FIELD(instance_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(silo_id).defaulted().omit_empty().doc("Absent in version-one observations."));

}  // namespace corvel::metering
