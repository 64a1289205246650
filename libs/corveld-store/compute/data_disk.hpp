// The data disks of an instance create: each lives on a replicated block volume, so it survives
// the loss of the instance's own node.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/storage_class.hpp"

namespace corvel::store {

inline constexpr size_t MAX_DATA_DISKS = 1;
inline constexpr uint64_t GIB = uint64_t{1} << 30;
inline constexpr uint64_t MIN_DATA_DISK_BYTES = GIB;
inline constexpr uint64_t MAX_DATA_DISK_BYTES = uint64_t{16} << 40;
inline constexpr uint8_t DEFAULT_COPIES = 3;

struct NewDataDisk {
  uint64_t size_bytes = 0;
  /// None is three copies.
  std::optional<uint8_t> replicas;
  /// None is the performance tier.
  std::optional<DataDiskTier> tier;
  CORVEL_DESCRIBED;
};

/// At most one disk, each a whole number of GiB from 1 GiB to 16 TiB with two or three copies;
/// the first refusal is the error's message.
Result<> validate_data_disks(std::span<const NewDataDisk> disks);

/// The disk records of a new instance's data disks, "data0", "data1", ..., each on a fresh
/// replicated volume. It checks nothing: run `validate_data_disks` first.
std::vector<Disk> data_disk_rows(std::span<const NewDataDisk> disks, std::string_view instance_name,
                                 const Uuid& tenant_id, const Uuid& project_id,
                                 const Uuid& instance_id, Time created_at);

}  // namespace corvel::store
