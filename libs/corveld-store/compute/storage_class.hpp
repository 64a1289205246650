// What a disk is sold as, and which of those a silo offers. A storage class fixes the disk's type
// (local or replicated) and, for a replicated disk, the tier of its write journals.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// Where each copy's write journal lives on a replicated volume.
enum class DataDiskTier { Performance, Standard };
CORVEL_DESCRIBED_ENUM(DataDiskTier);

/// The journal tier code that a replicated volume's backing stores: 1 performance, 2 standard.
/// No tier is the performance one.
uint8_t tier_code(std::optional<DataDiskTier> tier);

/// Where a disk's blocks live.
enum class DiskType { Local, Replicated };
CORVEL_DESCRIBED_ENUM(DiskType);

/// Ordered as declared: lists of classes, and keys that hold one, sort in this order.
enum class StorageClass { Local, ReplicatedStandard, ReplicatedPerformance };
CORVEL_DESCRIBED_ENUM(StorageClass);

DiskType disk_type_of(StorageClass storage_class);
/// None for `Local`.
std::optional<DataDiskTier> tier_of(StorageClass storage_class);
/// The replicated class of a journal tier.
StorageClass replicated_class(DataDiskTier tier);

/// The storage classes one silo offers its tenants, and the copies it keeps of a replicated disk.
struct StorageClassPolicy {
  std::vector<StorageClass> enabled = {StorageClass::Local};
  uint8_t copies = 3;
  CORVEL_DESCRIBED;

  /// Local disks only, three copies.
  static StorageClassPolicy local_only() { return {}; }

  bool offers(StorageClass storage_class) const;
  /// The class a replicated disk gets that names neither class nor tier: performance before
  /// standard, whatever the order of `enabled`; none when no replicated class is offered.
  std::optional<StorageClass> default_replicated() const;
  /// At least one class, none twice, two or three copies; the refusal is the error's message.
  Result<> validate() const;
};

}  // namespace corvel::store
