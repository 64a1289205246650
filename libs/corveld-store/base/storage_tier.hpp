// The media class of a storage pool, as compute nodes report it for each pool.
#pragma once

#include "corvel-record/described.hpp"

namespace corvel::store {

/// No catch-all.
enum class StorageTier { Ssd, Nvme, Hdd, Mixed };
CORVEL_DESCRIBED_ENUM(StorageTier);

}  // namespace corvel::store
