// Filesystem metering: the provisioned size of one filesystem over its billable life, the
// scheduled reads of how much of its volume is used, the hour rows rolled up from both, and the
// tenant-hours that billing finalized.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/ledger/billing_export.hpp"
#include "corveld-store/ledger/size_ledger.hpp"
#include "corveld-store/services/filesystem.hpp"

namespace corvel::store {

/// One per filesystem; open while `ledger.deleted_at` is absent.
struct FilesystemLedger {
  Uuid filesystem_id;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid project_id;
  SizeLedger ledger;
  CORVEL_DESCRIBED;
};

struct FilesystemUsageOutcome {
  struct Failed {};
  struct Success {
    uint64_t used_bytes = 0;
    uint64_t inode_count = 0;
    CORVEL_DESCRIBED;
  };
  struct Missing {};  ///< the master answered but did not list the volume
  CORVEL_ONE_OF(FilesystemUsageOutcome, Failed, Success, Missing);
};

struct FilesystemUsageObservation {
  Time slot;
  Time collected_at;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid filesystem_id;
  Uuid deployment_id;
  FilesystemUsageOutcome outcome;
  CORVEL_DESCRIBED;
};

/// A pure function of the ledger and the hour's observations: the rollup overwrites it.
struct FilesystemUsageHour {
  Time hour;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid filesystem_id;
  uint64_t provisioned_byte_seconds = 0;
  uint64_t used_byte_minutes = 0;
  uint32_t observed_slots = 0;
  uint32_t expected_slots = 0;
  CORVEL_DESCRIBED;
};

struct FinalizedFilesystemUsage {
  Uuid silo_id;
  Uuid tenant_id;
  Time period_start;
  Time period_end;
  std::string gib_hours;  ///< decimal, twelve places
  Time finalized_at;
  std::optional<NotBillableReason> not_billable;
  CORVEL_DESCRIBED;
};

/// What a filesystem is billed for: its size while it is `available` or `resizing` (during a
/// resize, the size before it settles), nothing in every other state.
uint64_t billable_size(const Filesystem& filesystem);

/// The ledger to store after a filesystem record was written, or removed (`filesystem` absent), at
/// `now`; nothing when the stored one stays as it is. A ledger opens when the filesystem is first
/// billable, records each change of its billable size, and closes when the record goes. With a
/// rollup watermark, the ledger drops the history from before one day ahead of it.
std::optional<FilesystemLedger> ledger_after(std::optional<FilesystemLedger> stored,
                                             const std::optional<Filesystem>& filesystem, Time now,
                                             const std::optional<Time>& watermark);

}  // namespace corvel::store
