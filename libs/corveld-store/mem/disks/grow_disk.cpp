#include "corveld-store/mem/disks/grow_disk.hpp"

#include "corveld-store/ledger/instance_usage.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

Result<Disk> grow_disk(Inner& inner, const Uuid& id, uint64_t size_bytes, bool to_image, Time now) {
  ComputeArea& compute = *inner.compute;
  Disk* disk = TRY(stored(compute.disks.in_place(), id));
  if (!TRY(check_growth(*disk, size_bytes, to_image))) return *disk;

  // The limits and the usage are the disk's own tenant's and project's; its instance only says
  // whether the growth counts.
  const UsageDelta delta =
      disk_growth_delta(compute.instances.find(disk->instance_id), disk->size_bytes, size_bytes);
  TRY(check_limits(inner, disk->tenant_id, disk->project_id, delta));
  disk->size_bytes = size_bytes;
  const Disk grown = *disk;
  charge_usage(inner, grown.tenant_id, grown.project_id, delta, now);
  apply_disk_ledgers(inner, id, grown, std::nullopt, now);
  return grown;
}

}  // namespace corvel::store::mem
