// What a planned pool will give, so that the operator sees it before anything is created.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config {

struct PoolCapacity {
  /// Raw data capacity, with no allowance for overhead. Unset when any member's size is unknown.
  std::optional<uint64_t> usable_bytes;

  /// The whole-disk failures that the weakest vdev survives.
  std::optional<uint32_t> tolerates_disk_failures;
};

PoolCapacity pool_capacity(const std::vector<PlannedVdev>& vdevs,
                           const std::vector<DiskFact>& disks);

/// Warns when a redundant vdev combines buses, SSDs with HDDs, or sizes over a tenth apart. `label`
/// names the key with which the operator can regroup the disks.
void warn_mixed_disks(const PlannedVdev& vdev, const Facts& facts, const Pointer& path,
                      std::string_view label, Findings& findings);

}  // namespace corvel::config
