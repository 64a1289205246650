// One observed ZFS dataset of a VM. Billed disk is the sum of the volumes' sizes, or the quota of
// the zone root when there is no volume. The other sizes are recorded all the same, because
// metering cannot recover a dimension that it never wrote down.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "corvel-record/described.hpp"

namespace corvel::metering {

/// `Snapshot` is reserved. Snapshots are not collected, since their churn would fragment runs.
enum class MeteringDatasetKind {
  Filesystem,
  Volume,
  Snapshot,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(MeteringDatasetKind);

/// Datasets order member by member, an absent value before any present one.
struct MeteringDataset {
  std::string name;
  std::optional<std::string> path;  ///< The device, when it is attached to the VM as a disk.
  MeteringDatasetKind kind{};
  std::optional<uint64_t> volsize_bytes;  ///< Present for volumes.
  std::optional<uint64_t> used_bytes;
  std::optional<uint64_t> referenced_bytes;
  std::optional<uint64_t> quota_bytes;  ///< Present for filesystems.

  std::strong_ordering operator<=>(const MeteringDataset&) const = default;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
