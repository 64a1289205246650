/*
 * Keeps the size ledger of a filesystem in step with its record, and describes the stored
 * filesystem metering records. Each write or removal of the record goes through ledger_after,
 * which opens, resizes or closes the one ledger and hands it back only if it has to be stored.
 * Loss of billable state and removal are treated differently: the first sets the size to zero and
 * keeps the ledger open, the second closes it for good.
 */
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

// The two usage figures differ in unit: byte-minutes have to be multiplied by 60 before they are
// set against byte-seconds. Slots without an observation add nothing to the used figure, so it has
// to be read together with observed_slots and expected_slots.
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

namespace {

bool is_billable(FilesystemState state) {
  return state == FilesystemState::Available || state == FilesystemState::Resizing;
}

}  // namespace

uint64_t billable_size(const Filesystem& filesystem) {
  return is_billable(filesystem.state) ? filesystem.size_bytes : 0;
}

std::optional<FilesystemLedger> ledger_after(std::optional<FilesystemLedger> stored,
                                             const std::optional<Filesystem>& filesystem, Time now,
                                             const std::optional<Time>& watermark) {
  if (!stored) {
    // A filesystem that is removed before it was ever billable leaves no ledger behind.
    if (!filesystem || !is_billable(filesystem->state)) return std::nullopt;
    stored = FilesystemLedger{.filesystem_id = filesystem->id,
                              .silo_id = filesystem->silo_id,
                              .tenant_id = filesystem->tenant_id,
                              .project_id = filesystem->project_id,
                              .ledger = SizeLedger::starting(filesystem->size_bytes, now)};
  } else if (stored->ledger.deleted_at) {
    // Closing is final: a later write of the same filesystem neither reopens the ledger nor starts
    // another.
    return std::nullopt;
  } else if (!filesystem) {
    stored->ledger.delete_at(now);
  } else {
    // A 50 GiB filesystem that leaves the billable states is resized to 0 here, and back to 50 GiB
    // when it becomes available again, all in the same ledger.
    const uint64_t size = billable_size(*filesystem);
    const auto& sizes = stored->ledger.sizes;
    // An unchanged ledger also skips the compaction below, so old history stays until the next
    // change of size or the removal.
    if (!sizes.empty() && sizes.back().size_bytes == size) return std::nullopt;
    stored->ledger.resize(size, now);
  }
  // Runs for a newly opened, a resized and a just closed ledger alike.
  if (watermark) stored->ledger.compact(*watermark - std::chrono::hours(24));
  return stored;
}

}  // namespace corvel::store
