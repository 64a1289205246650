/*
 * Pairs each StorageTier member with its lowercase text name and gives the enum its description.
 */
#include "corveld-store/base/storage_tier.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(StorageTier, doc("The media class of a storage pool."), MEMBER(Ssd, "ssd"),
            MEMBER(Nvme, "nvme"), MEMBER(Hdd, "hdd"), MEMBER(Mixed, "mixed"));

}  // namespace corvel::store
