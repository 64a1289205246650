// How one instance's observed minutes become the segments of its trace, and how observed
// instance-minutes accrue into the quantities of a usage row. Quantities are 128-bit and saturate;
// counters and durations saturate at 64 bits. Nothing here fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "corvel-base/number.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-metering/evidence.hpp"
#include "corveld-metering/evidence_set.hpp"

namespace corvel::metering {

/// The disk size a run is billed for: the sum of its volumes' sizes; else 0 for a bhyve zone or a
/// run without datasets; else the sum of its filesystems' quotas. Unknown when a summed size is
/// missing or the sum passes 64 bits.
std::optional<uint64_t> billed_disk(const VmObservationRun& run);

/// The same CN, equal runs and the same completeness; the file is not compared.
bool samples_agree(const Sample& a, const Sample& b);

/// Consecutive minutes of agreeing samples make one supported segment.
std::vector<MeteringSegment> segments_for(const std::map<int64_t, Sample>& samples);

using StoredSamples = std::map<std::pair<Uuid, int64_t>, std::vector<Sample>>;

/// One conflict segment per span of conflicting minutes, with the configuration of the first
/// sample stored at the span's first minute, if any.
std::vector<MeteringSegment> conflict_segments(const Uuid& instance,
                                               const std::set<int64_t>& conflicting,
                                               const StoredSamples& samples);

struct AccruedQuantity {
  uint128 value = 0;
  bool exact = true;  ///< Only ever cleared.
  uint64_t missing_dimension_count = 0;
  uint64_t unknown_duration_millis = 0;
};

/// The running totals of one usage row. The caller fills `instances`, `segments`,
/// `uncovered_cn_minutes` and `instance_count_exact`, calls `accrue` once per counted
/// sample-minute, then hands it to `build_row`.
struct UsageAccumulator {
  AccruedQuantity running_millis;
  AccruedQuantity cpu_cap_millis;
  AccruedQuantity ram_byte_millis;
  AccruedQuantity disk_byte_millis;
  std::set<Uuid> instances;
  std::set<EvidenceReason> reasons;
  uint64_t uncovered_cn_minutes = 0;
  std::vector<MeteringSegment> segments;
  bool instance_count_exact = true;
};

void accrue(UsageAccumulator& accumulator, const Sample& sample);

MeteringUsageRow build_row(Time period_start, Time period_end, EvidenceScope scope,
                           UsageAccumulator accumulator);

/// The decimal digits of `value`, "0" for zero.
std::string decimal(uint128 value);

}  // namespace corvel::metering
