// Which disks store data and which serve as cache: disks are grouped by size class, near classes
// merge, the largest group stores and the smaller ones cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corveld-disk-layout/types.hpp"

namespace corveld_disk_layout::roles {

using types::DiskInfo;

/// A disk with its size in decimal bytes.
struct DiskEntry {
  std::string name;
  uint64_t bytes = 0;
  bool operator==(const DiskEntry&) const = default;
};

/// The disks of one size class, in the order added. An absorbed bucket is empty and not live.
struct Bucket {
  std::vector<DiskEntry> disks;
  uint64_t size_class = 0;  ///< decimal GB
  bool live = true;
};

struct Roles {
  std::vector<DiskEntry> storage;  ///< ascending by size, then by name
  std::vector<std::string> cache;
};

/// `size_gb` in bytes, saturating.
uint64_t bytes_of(const DiskInfo& disk);

/// The disks that no exclude entry names. An entry holds names separated by commas, compared
/// ignoring ASCII case and not trimmed.
std::vector<DiskInfo> apply_exclude(const std::vector<DiskInfo>& disks,
                                    const std::vector<std::string>& exclude);

/// The size class in decimal GB, snapped as the layout tool snaps it; 0 takes no role.
uint64_t size_class(uint64_t bytes);

Roles assign_roles(const std::vector<DiskInfo>& disks, bool cache);
Roles finish_roles(std::vector<Bucket> buckets, bool cache);

}  // namespace corveld_disk_layout::roles
