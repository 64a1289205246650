// Capacity figures from what the node already knows: members of its sysinfo document, and one
// sample per storage pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-cn-platform/vesprix/pool_stats.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {

struct ZpoolSample {
  std::string name;
  std::string class_;        ///< always "ssd"
  uint64_t total_bytes = 0;  ///< free plus allocated, stopping at the largest 64-bit number
  uint64_t free_bytes = 0;
  CORVEL_DESCRIBED;
};

/// A member of the sysinfo document as an unsigned number: a non-negative JSON integer, or text
/// of digits with white space around it.
std::optional<uint64_t> sysinfo_num(const record::Value& document, std::string_view member);

/// One pool's sample from its `zpool list` row. "free" and "allocated" count only as text of
/// digits; anything else, a JSON number included, counts 0.
ZpoolSample zpool_sample(const ZfsRow& pool);

/// One sample a pool of the snapshot's listing, in its order; none, with a warning, when the
/// snapshot is stale or its listing failing, rather than old or partial figures.
std::vector<ZpoolSample> zpool_samples(const PoolSnapshot& snapshot, const Clock& clock);

}  // namespace corvel::cn_platform
