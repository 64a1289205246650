// The disk inventory that a node announces in its sysinfo document.
#pragma once

#include <vector>

#include "corvel-record/value.hpp"
#include "corveld-disk-layout/types.hpp"

namespace corveld_disk_layout::sysinfo {

/// Every disk of "Disks" whose "Size in GB" is a whole number above 0, sorted by name.
std::vector<types::DiskInfo> disks_from_sysinfo(const corvel::record::Value& sysinfo);

}  // namespace corveld_disk_layout::sysinfo
