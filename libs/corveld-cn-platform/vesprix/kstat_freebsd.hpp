// A FreeBSD host's memory, from `sysctl -n hw.pagesize vm.stats.vm.v_free_count
// vm.stats.vm.v_inactive_count hw.physmem kstat.zfs.misc.arcstats.size`, and its load averages.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corveld-cn-platform/vesprix/kstat.hpp"

namespace corvel::cn_platform {

/// The five values, one a line in that order; lines after the fifth are ignored. A missing line
/// or one that is not a number fails with a `KstatError` naming the value.
Result<MemoryInfo> parse_memory(std::string_view text);

/// Three numbers, bare or inside braces ("{ 0.5 0.25 0.1 }"); nothing unless all three read.
std::optional<std::array<double, 3>> parse_loadavg(std::string_view text);

}  // namespace corvel::cn_platform
