// The one way a disk event reaches the disk ledgers, for every family whose change creates,
// grows, moves or removes a disk under the lock it holds.
#pragma once

#include <optional>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Brings the disk's ledgers up to date at `now`: `disk` is the disk as it now is (none when it
/// is gone), `instance_id` the instance it comes with when the event makes it (a new instance,
/// metering started), whose tenant's silo a first ledger is filed under. Only the ledgers that
/// change are written, none is removed; never fails.
void apply_disk_ledgers(Inner& inner, const Uuid& disk_id, const std::optional<Disk>& disk,
                        const std::optional<Uuid>& instance_id, Time now);

}  // namespace corvel::store::mem
