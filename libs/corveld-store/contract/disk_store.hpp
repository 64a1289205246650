// The disks of instances, their backings, and the metering ledgers that follow their sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/ledger/disk_metering.hpp"

namespace corvel::store {

class DiskStore {
 public:
  virtual ~DiskStore();

  /// None when no disk has the id.
  virtual Result<std::optional<Disk>> get_disk(const Uuid& id) = 0;
  /// In no defined order.
  virtual Result<std::vector<Disk>> list_all_disks() = 0;
  /// The disks of one instance, by id.
  virtual Result<Page<Disk>> list_disks_page(const Uuid& instance_id,
                                             const std::optional<Uuid>& after, uint64_t limit) = 0;
  /// In no defined order.
  virtual Result<std::vector<Disk>> list_disks_for_instance(const Uuid& instance_id) = 0;
  /// Grows a disk on a ZFS volume to `size_bytes`, more than it has, within the tenant's limits
  /// when its instance is the tenant's own.
  virtual Result<Disk> resize_disk(const Uuid& id, uint64_t size_bytes) = 0;
  /// Grows a boot disk cloned onto DorvaBlock to its image's `size_bytes`, as `resize_disk` does;
  /// a disk already at that size is given back unchanged.
  virtual Result<Disk> grow_clone_boot_disk(const Uuid& id, uint64_t size_bytes) = 0;
  /// Moves the disk from `expected` to `backing`, and its ledgers with it; a disk already on
  /// `backing` is given back unchanged.
  virtual Result<Disk> set_disk_backing(const Uuid& id, const DiskBacking& expected,
                                        const DiskBacking& backing) = 0;
  /// By disk and then storage class.
  virtual Result<std::vector<DiskLedger>> list_disk_ledgers() = 0;
  /// Drops the ledgers closed before `before`.
  virtual Result<> prune_disk_ledgers(Time before) = 0;
  virtual Result<std::optional<Time>> get_disk_rollup_watermark() = 0;
  /// Moves the watermark forward only; none leaves it as it is.
  virtual Result<> set_disk_rollup_watermark(std::optional<Time> watermark) = 0;
};

}  // namespace corvel::store
