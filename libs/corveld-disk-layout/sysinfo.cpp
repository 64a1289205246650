/*
 * Reads the disk entries of a sysinfo document and returns those with a usable size, whatever
 * order the document has.
 */
#include "corveld-disk-layout/sysinfo.hpp"

#include <algorithm>

namespace corveld_disk_layout::sysinfo {

std::vector<types::DiskInfo> disks_from_sysinfo(const corvel::record::Value& sysinfo) {
  std::vector<types::DiskInfo> disks;
  for (const auto& [name, disk] : sysinfo["Disks"].members()) {
    const auto& size = disk["Size in GB"];
    // The type check comes first, so a fraction, a string or a missing size is passed over, not
    // converted.
    const auto gb = size.is_integer() ? size.as_u64() : std::nullopt;
    if (gb && *gb > 0) disks.push_back({.name = name, .size_gb = *gb});
  }
  std::ranges::stable_sort(disks, {}, &types::DiskInfo::name);
  return disks;
}

}  // namespace corveld_disk_layout::sysinfo
