// Disk metering: the provisioned size of one disk while it was sold as one storage class, the
// hour rows the rollup writes from it, and the tenant-hours billing finalized. A disk has one
// ledger per class it has been sold as; a move between classes zeroes the old ledger and opens
// the new one at the same instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/ledger/billing_export.hpp"
#include "corveld-store/ledger/size_ledger.hpp"

namespace corvel::store {

/// One per disk and storage class; open while `ledger.deleted_at` is absent.
struct DiskLedger {
  Uuid disk_id;
  Uuid instance_id;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid project_id;
  StorageClass class_ = StorageClass::Local;
  SizeLedger ledger;
  CORVEL_DESCRIBED;
};

/// A pure function of the ledger: the rollup overwrites it.
struct DiskUsageHour {
  Time hour;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid instance_id;
  Uuid disk_id;
  StorageClass class_ = StorageClass::Local;
  uint64_t provisioned_byte_seconds = 0;
  CORVEL_DESCRIBED;
};

struct FinalizedDiskUsage {
  Uuid silo_id;
  Uuid tenant_id;
  StorageClass class_ = StorageClass::Local;
  Time period_start;
  Time period_end;
  std::string gib_hours;  ///< decimal, twelve places
  Time finalized_at;
  std::optional<NotBillableReason> not_billable;
  CORVEL_DESCRIBED;
};

/// The class a disk is sold as, from its backing alone: a block volume of journal tier 2 is
/// replicated standard, of any other tier replicated performance; everything else, a disk still
/// moving onto a block volume included, is local.
StorageClass metered_class(const DiskBacking& backing);

/// The ledgers to store after a disk came into being, changed size or backing, or went away
/// (`disk` absent): the open ledgers it changed, in the order given, then the one it opened. A
/// ledger it leaves unchanged is not returned. With a rollup watermark, each returned ledger drops
/// the history from before one day ahead of it.
std::vector<DiskLedger> disk_ledgers_after(std::vector<DiskLedger> stored,
                                           const std::optional<Disk>& disk,
                                           const std::optional<Uuid>& silo, Time now,
                                           const std::optional<Time>& watermark);

}  // namespace corvel::store
