// The disk rules of instance creation. A create names its disks in two lists: `disks`, one
// optional boot entry and any data entries, and `data_disks`, replicated data disks. The rules
// check them, merge them with a package's default disks and settle their storage classes against
// a silo's policy. Refusals are the errors' messages; no rule changes its inputs unless it says so.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "corvel-base/result.hpp"
#include "corveld-store/compute/data_disk.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/new_disk.hpp"
#include "corveld-store/compute/storage_class.hpp"

namespace corvel::store {

/// How a replicated boot disk is replicated: the entry's own copies, and the tier it resolved to.
struct BootReplication {
  std::optional<uint8_t> replicas;
  std::optional<DataDiskTier> tier;
  bool operator==(const BootReplication&) const = default;
};

struct ResolvedInstanceDisks {
  /// The boot entry's size; none without a boot entry or a size.
  std::optional<uint64_t> boot_size_bytes;
  /// `data_disks` first, then the data entries of `disks`.
  std::vector<NewDataDisk> data_disks;
  /// Present exactly when the boot entry is replicated.
  std::optional<BootReplication> boot_replication;
};

Result<ResolvedInstanceDisks> resolve_instance_disks(std::span<const NewDisk> disks,
                                                     std::span<const NewDataDisk> data_disks);

/// A zvol, or a fresh replicated volume: three copies and the performance tier unless chosen.
DiskBacking boot_disk_backing(const std::optional<BootReplication>& replication);

/// The create's disks, with the package's first boot entry in front when the create names none,
/// and the package's data entries after them when the create names no data disk in either list.
std::vector<NewDisk> with_package_disks(std::span<const NewDisk> disks,
                                        std::span<const NewDataDisk> data_disks,
                                        std::span<const NewDisk> package_disks);

/// A tenant chooses a storage class; copies and journal tiers are the silo's to set.
Result<> tenant_disk_refusal(std::span<const NewDisk> disks,
                             std::span<const NewDataDisk> data_disks);

/// Settles every entry's class, type, tier and copies from the policy, one entry at a time: on a
/// refusal, the entries before the refused one are already rewritten. With `enforce`, a class the
/// policy does not offer is refused and the policy's copies always win.
Result<> apply_storage_classes(std::vector<NewDisk>& disks, std::vector<NewDataDisk>& data_disks,
                               const StorageClassPolicy& policy, bool enforce);

}  // namespace corvel::store
