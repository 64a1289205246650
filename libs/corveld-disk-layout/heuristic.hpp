// The layout tool's choice of keyword where the small tables say nothing, and its check of a fixed
// spare count.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-base/result.hpp"
#include "corveld-disk-layout/types.hpp"

namespace corveld_disk_layout::heuristic {

/// Refuses fixed spares that leave fewer than 2 storage disks, or a prime count from 17 to 67.
corvel::Result<> is_valid(size_t storage_disks, std::optional<uint32_t> spares);

types::LayoutKind complex_layout(uint64_t smallest_bytes, size_t storage_disks, bool spares_fixed,
                                 std::optional<uint32_t> width);

}  // namespace corveld_disk_layout::heuristic
