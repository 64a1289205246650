// A keyword turned into the pool that the layout tool would build: its width, spares, vdevs and
// usable capacity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corveld-disk-layout/roles.hpp"
#include "corveld-disk-layout/types.hpp"

namespace corveld_disk_layout::realize {

using roles::DiskEntry;
using types::LayoutKind;
using types::ProposedLayout;

struct VdevPlan {
  std::vector<std::string> storage;
  std::vector<std::string> spares;
  uint64_t capacity = 0;
  size_t smallest_vdev = 0;  ///< 0 when no vdev was built
};

/// `storage` comes ascending by size, then name.
corvel::Result<ProposedLayout> realize(LayoutKind layout, std::vector<DiskEntry> storage,
                                       std::optional<uint32_t> spares,
                                       std::optional<uint32_t> width,
                                       std::vector<std::string> cache);

corvel::Result<ProposedLayout> raidz_common(LayoutKind layout, uint32_t parity, size_t min_width,
                                            size_t max_width, size_t spare_divisor,
                                            std::vector<DiskEntry> storage,
                                            std::optional<uint32_t> spares,
                                            std::optional<uint32_t> width,
                                            std::vector<std::string> cache);

/// The largest `spares` disks become spares; the rest are cut into vdevs of `width`, each adding
/// its smallest member times `data_disks` to the capacity. Fixed-width vdevs leave a short tail
/// out of every list.
VdevPlan build_vdevs(const std::vector<DiskEntry>& storage, size_t width, size_t spares,
                     bool fixed_width, uint64_t data_disks);

}  // namespace corveld_disk_layout::realize
