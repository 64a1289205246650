#include "corveld-store/ledger/filesystem_metering.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(FilesystemLedger, doc("A filesystem's provisioned size over its billable life."),
              FIELD(filesystem_id), FIELD(silo_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(ledger).flatten());

CORVEL_RECORD(FilesystemUsageOutcome::Success, FIELD(used_bytes), FIELD(inode_count));
CORVEL_UNION(
    FilesystemUsageOutcome, doc("Outcome of one scheduled read of a filesystem's volume."),
    ALTERNATIVE(Failed, "failed"), ALTERNATIVE(Success, "success"),
    ALTERNATIVE(Missing, "missing").doc("The master answered but did not list the volume."));

CORVEL_RECORD(FilesystemUsageObservation, doc("One filesystem at one collection slot."),
              FIELD(slot), FIELD(collected_at), FIELD(silo_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(filesystem_id), FIELD(deployment_id), FIELD(outcome));

CORVEL_RECORD(FilesystemUsageHour,
              doc("One filesystem's usage for one UTC hour. A pure function of the ledger and "
                  "that hour's observations, so the rollup overwrites it."),
              FIELD(hour), FIELD(silo_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(filesystem_id), FIELD(provisioned_byte_seconds).doc("Exact, from the ledger."),
              FIELD(used_byte_minutes)
                  .doc("Sum of used bytes over the observed slots, each standing for its slot."),
              FIELD(observed_slots), FIELD(expected_slots));

CORVEL_RECORD(FinalizedFilesystemUsage,
              doc("One tenant-hour of filesystem GiB-hours as billing finalized it."),
              FIELD(silo_id), FIELD(tenant_id), FIELD(period_start), FIELD(period_end),
              FIELD(gib_hours).doc("Decimal GiB-hours at twelve places."), FIELD(finalized_at),
              FIELD(not_billable)
                  .doc("Set when the hour was finalized without an outbox event; see "
                       "`FinalizedBillingUsage::not_billable`."));

}  // namespace corvel::store
