// The one way a disk grows, for every operation that resizes a disk under the lock it holds.
#pragma once

#include <cstdint>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Grows the disk to `size_bytes` at `now` and gives back the disk as it then is: a tenant's
/// instance pays for the growth within its tenant's limits, and the disk's ledgers follow the new
/// size. `to_image` grows a cloned boot disk to its image's size instead of resizing it (see
/// `check_growth`); such a disk already at that size is given back as it is. Refused, with nothing
/// changed, for a disk that is missing, may not grow so, or whose growth the limits refuse.
Result<Disk> grow_disk(Inner& inner, const Uuid& id, uint64_t size_bytes, bool to_image, Time now);

}  // namespace corvel::store::mem
