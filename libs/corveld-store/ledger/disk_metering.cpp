/*
 * Works out which of a disk's size ledgers must be written after a change, and describes the
 * stored disk metering records. At most one class carries the disk's size at a time: the ledger of
 * the current class gets the full size and every other open one gets zero. The result is a set of
 * writes, not the disk's full list of ledgers. A class move returns two of them, and storing only
 * one would count the disk twice or not at all.
 */
#include "corveld-store/ledger/disk_metering.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(DiskLedger, doc("One disk's size while it was sold as `class`."), FIELD(disk_id),
              FIELD(instance_id), FIELD(silo_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(class_), FIELD(ledger).flatten());

CORVEL_RECORD(DiskUsageHour,
              doc("One disk's usage as one class for one UTC hour. A pure function of the "
                  "ledger, so the rollup overwrites it."),
              FIELD(hour), FIELD(silo_id), FIELD(tenant_id), FIELD(project_id), FIELD(instance_id),
              FIELD(disk_id), FIELD(class_), FIELD(provisioned_byte_seconds));

CORVEL_RECORD(FinalizedDiskUsage,
              doc("One tenant-hour of one class's disk GiB-hours as billing finalized it."),
              FIELD(silo_id), FIELD(tenant_id), FIELD(class_), FIELD(period_start),
              FIELD(period_end), FIELD(gib_hours).doc("Decimal GiB-hours at twelve places."),
              FIELD(finalized_at),
              FIELD(not_billable)
                  .doc("Set when the hour was finalized without an outbox event; see "
                       "`FinalizedBillingUsage::not_billable`."));

namespace {

constexpr Duration ONE_DAY = std::chrono::hours(24);
constexpr uint8_t STANDARD_TIER = 2;

}  // namespace

StorageClass metered_class(const DiskBacking& backing) {
  if (const auto* block = backing.get_if<DiskBacking::DorvaBlock>()) {
    return block->tier == STANDARD_TIER ? StorageClass::ReplicatedStandard
                                        : StorageClass::ReplicatedPerformance;
  }
  return StorageClass::Local;
}

std::vector<DiskLedger> disk_ledgers_after(std::vector<DiskLedger> stored,
                                           const std::optional<Disk>& disk,
                                           const std::optional<Uuid>& silo, Time now,
                                           const std::optional<Time>& watermark) {
  // A closed ledger is never reopened. It also no longer counts as the ledger of its class, so a
  // disk that is present again gets a fresh one.
  std::erase_if(stored, [](const DiskLedger& l) { return l.ledger.deleted_at.has_value(); });

  std::vector<DiskLedger> written;
  if (!disk) {
    for (auto& open : stored) {
      // Ledgers already at zero from an earlier class move are closed as well.
      open.ledger.delete_at(now);
      written.push_back(std::move(open));
    }
  } else {
    const StorageClass sold_as = metered_class(disk->backing);
    // The fallback silo can only come from a ledger that is still open. With neither a given silo
    // nor an open ledger, no ledger is opened and the result is empty.
    const std::optional<Uuid> known_silo = silo             ? silo
                                           : stored.empty() ? std::nullopt
                                                            : std::optional(stored.front().silo_id);
    bool has_open_of_class = false;
    for (auto& open : stored) {
      // Noted before the unchanged ledger is skipped below; otherwise a disk that did not change
      // would get a second ledger of the same class.
      has_open_of_class |= open.class_ == sold_as;
      // When a 100 GiB local disk moves to a block volume, its local ledger goes to 0 and a
      // replicated one opens at 100 GiB, both at `now`. If it moves back, the local ledger is
      // still open and is resized to 100 GiB again.
      const uint64_t target = open.class_ == sold_as ? disk->size_bytes : 0;
      if (!open.ledger.sizes.empty() && open.ledger.sizes.back().size_bytes == target) continue;
      open.ledger.resize(target, now);
      written.push_back(std::move(open));
    }
    if (!has_open_of_class && known_silo) {
      written.push_back({.disk_id = disk->id,
                         .instance_id = disk->instance_id,
                         .silo_id = *known_silo,
                         .tenant_id = disk->tenant_id,
                         .project_id = disk->project_id,
                         .class_ = sold_as,
                         .ledger = SizeLedger::starting(disk->size_bytes, now)});
    }
  }
  if (watermark) {
    // With a watermark of 05:00 on the 10th, the cut is at 05:00 on the 9th.
    for (auto& ledger : written) ledger.ledger.compact(*watermark - ONE_DAY);
  }
  return written;
}

}  // namespace corvel::store
