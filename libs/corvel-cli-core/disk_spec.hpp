// The disks of a new instance or of a package, as `--disk` and `--data-disk` describe them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/json.hpp"

namespace corvel::cli {

/// A disk's words are the admin API's, but this library stands below its client.
namespace disk {

enum class Role { Boot, Data };
enum class Type { Local, Replicated };
enum class Tier { Standard, Performance };
enum class StorageClass { Local, ReplicatedStandard, ReplicatedPerformance };
CORVEL_DESCRIBED_ENUM(Role);
CORVEL_DESCRIBED_ENUM(Type);
CORVEL_DESCRIBED_ENUM(Tier);
CORVEL_DESCRIBED_ENUM(StorageClass);

}  // namespace disk

struct DiskSpec {
  disk::Role role = disk::Role::Data;
  disk::Type type = disk::Type::Local;
  std::optional<uint64_t> size_bytes;
  std::optional<uint8_t> replicas;
  std::optional<disk::Tier> tier;
  std::optional<disk::StorageClass> storage_class;

  /// The same disk as a client's own record, which has members of the same names.
  template <class NewDisk>
  Result<NewDisk> to_client() const {
    auto converted = record::from_value<NewDisk>(record::to_value(*this));
    if (!converted) return fail("disk entry: {}", converted.error().joined());
    return converted;
  }

  CORVEL_DESCRIBED;
};

/// Fields parted by commas: `boot`, `size=`, `type=`, `class=`, `replicas=` and `tier=`. A bare
/// size in first place is the boot disk's.
Result<DiskSpec> parse_disk(std::string_view text);

/// `SIZE[,replicas=N][,tier=T]`: a replicated data disk.
Result<DiskSpec> parse_data_disk(std::string_view text);

/// Both lists as one. At most one disk may be the boot disk.
Result<std::vector<DiskSpec>> merge(std::span<const DiskSpec> disks,
                                    std::span<const DiskSpec> data_disks);

}  // namespace corvel::cli
