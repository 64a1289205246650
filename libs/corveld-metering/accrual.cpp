/*
 * Turns the samples of VM runs into trace segments and into the totals of a usage row. Agreeing or
 * conflicting minutes are gathered into inclusive spans, which become half-open time intervals
 * carrying the run's configuration. Separately, `accrue` adds one sample-minute at a time to a
 * `UsageAccumulator`, and `build_row` then freezes that accumulator into a row. Both paths take
 * their disk size from `billed_disk`, so a trace and its totals agree on what is billed. Evidence
 * that is lacking never lowers a total; it clears `exact` and leaves a count, a duration or a
 * reason.
 */
#include "corveld-metering/accrual.hpp"

#include <algorithm>
#include <limits>

#include "corveld-metering/minutes.hpp"

namespace corvel::metering {
namespace {

constexpr uint128 MAX_128 = ~uint128{0};

// Tests the room left before adding, because an unsigned sum would wrap round to a small total.
void add(uint128& total, uint128 amount) {
  total = MAX_128 - total < amount ? MAX_128 : total + amount;
}

void add(uint64_t& total, uint64_t amount) {
  total = saturating_add(total, amount);
}

/// The sum of `size` over the datasets of `kind`; none when one lacks it or the sum overflows.
std::optional<uint64_t> sum_sizes(const VmObservationRun& run, MeteringDatasetKind kind,
                                  std::optional<uint64_t> MeteringDataset::* size) {
  // A missing size gives none instead of a partial sum, which would pass for a known size. With no
  // dataset of the kind the result is 0.
  uint64_t sum = 0;
  for (const auto& dataset : run.datasets) {
    if (dataset.kind != kind) continue;
    const auto& value = dataset.*size;
    if (!value || __builtin_add_overflow(sum, *value, &sum)) return std::nullopt;
  }
  return sum;
}

// Leaves `value` alone, so that it stays a lower bound, and counts one more minute of unknown
// duration.
void mark_unknown(AccruedQuantity& quantity) {
  quantity.exact = false;
  add(quantity.unknown_duration_millis, MILLIS_PER_MINUTE);
}

void accrue_dimension(UsageAccumulator& accumulator, AccruedQuantity& quantity,
                      std::optional<uint64_t> dimension) {
  if (dimension) {
    // Widened before the multiplication: a large byte count times 60000 can pass 64 bits. A cap of
    // 200 adds 12000000 for the minute.
    add(quantity.value, uint128{*dimension} * MILLIS_PER_MINUTE);
  } else {
    // The minute itself was observed and only its size is lacking, so this raises the count of
    // missing dimensions and not the unknown duration.
    quantity.exact = false;
    add(quantity.missing_dimension_count, 1);
    accumulator.reasons.insert(EvidenceReason::MissingDimension);
  }
}

// Takes an inclusive range of minutes and gives a half-open interval: 5 to 7 runs from the start
// of minute 5 to the start of minute 8. None when either bound has no time. The caller still has
// to set the kind and the evidence status.
std::optional<MeteringSegment> segment(int64_t first, int64_t last, const VmObservationRun* run) {
  auto from = minute_start(first);
  // The largest minute has no successor, and adding 1 to it would be signed overflow.
  auto to = last == std::numeric_limits<int64_t>::max() ? std::nullopt : minute_start(last + 1);
  if (!from || !to) return std::nullopt;
  MeteringSegment made{.from = *from, .to = *to};
  if (run) {
    made.state = run->state;
    made.cpu_cap = run->cpu_cap;
    made.memory_bytes = run->memory_bytes;
    made.disk_bytes = billed_disk(*run);
  }
  return made;
}

EvidenceQuantity quantity_of(const AccruedQuantity& accrued) {
  return {.value = decimal(accrued.value),
          .exact = accrued.exact,
          .missing_dimension_count = accrued.missing_dimension_count,
          .unknown_duration_millis = accrued.unknown_duration_millis};
}

}  // namespace

std::optional<uint64_t> billed_disk(const VmObservationRun& run) {
  using enum MeteringDatasetKind;
  // One volume is enough to leave the filesystem quotas out: volumes of 10 and 20 beside a quota
  // of 5 bill 30. A volume without a size makes the result unknown; it does not fall back to the
  // quotas.
  if (std::ranges::any_of(run.datasets, [](const auto& d) { return d.kind == Volume; })) {
    return sum_sizes(run, Volume, &MeteringDataset::volsize_bytes);
  }
  if (run.brand == "bhyve" || run.datasets.empty()) return 0;
  return sum_sizes(run, Filesystem, &MeteringDataset::quota_bytes);
}

bool samples_agree(const Sample& a, const Sample& b) {
  // Runs are compared by value, so equal runs reached through different pointers still agree. Both
  // pointers must be set.
  return a.cn_uuid == b.cn_uuid && *a.run == *b.run && a.complete == b.complete;
}

std::vector<MeteringSegment> segments_for(const std::map<int64_t, Sample>& samples) {
  struct Entry {
    int64_t first, last;
    const Sample* sample;
  };
  // Minutes arrive in ascending order from the map. Agreeing samples at 5, 6, 7 and 9 give the
  // entries 5 to 7 and 9 to 9, since the hole at 8 breaks the span.
  std::vector<Entry> entries;
  for (const auto& [minute, sample] : samples) {
    if (!entries.empty() && entries.back().last + 1 == minute &&
        samples_agree(*entries.back().sample, sample)) {
      entries.back().last = minute;
    } else {
      // The pointer refers into `samples`, whose nodes stay in place while this function reads
      // them. It remains the first sample of the entry as later minutes extend it.
      entries.push_back({minute, minute, &sample});
    }
  }

  std::vector<MeteringSegment> segments;
  for (const auto& entry : entries) {
    auto made = segment(entry.first, entry.last, entry.sample->run);
    if (!made) continue;
    made->kind = MeteringSegmentKind::Supported;
    made->evidence_status = entry.sample->complete ? MeteringEvidenceStatus::Complete
                                                   : MeteringEvidenceStatus::Incomplete;
    made->cn_uuid = entry.sample->cn_uuid;
    // Agreement ignores the file, so a segment that spans several files names the one that held
    // its first minute.
    made->file_id = entry.sample->file_id;
    segments.push_back(std::move(*made));
  }
  return segments;
}

std::vector<MeteringSegment> conflict_segments(const Uuid& instance,
                                               const std::set<int64_t>& conflicting,
                                               const StoredSamples& samples) {
  std::vector<MeteringSegment> segments;
  for (const auto& span : contiguous_spans(conflicting)) {
    // Stays null when nothing is stored at the first minute; the segment is still made, without
    // state or sizes. Its CN and file are left absent in either case.
    const VmObservationRun* run = nullptr;
    if (auto stored = samples.find({instance, span.first});
        stored != samples.end() && !stored->second.empty()) {
      run = stored->second.front().run;
    }
    auto made = segment(span.first, span.last, run);
    if (!made) continue;
    made->kind = MeteringSegmentKind::Conflict;
    made->evidence_status = MeteringEvidenceStatus::Conflict;
    segments.push_back(std::move(*made));
  }
  return segments;
}

// Accrues exactly one minute, so calling it twice for a sample counts that minute twice.
// `sample.run` must not be null.
void accrue(UsageAccumulator& accumulator, const Sample& sample) {
  const VmObservationRun& run = *sample.run;
  // An incomplete scan makes all four quantities inexact, yet what it did observe is still added
  // below.
  if (!sample.complete) {
    for (auto* quantity : {&accumulator.running_millis, &accumulator.cpu_cap_millis,
                           &accumulator.ram_byte_millis, &accumulator.disk_byte_millis}) {
      mark_unknown(*quantity);
    }
    accumulator.reasons.insert(EvidenceReason::IncompleteScan);
  }

  if (run.state == "running") {
    add(accumulator.running_millis.value, MILLIS_PER_MINUTE);
    accrue_dimension(accumulator, accumulator.cpu_cap_millis, run.cpu_cap);
    // A stopped VM adds nothing to these three quantities and leaves them exact. A state other
    // than running or stopped may hide usage, so they are marked unknown.
    accrue_dimension(accumulator, accumulator.ram_byte_millis, run.memory_bytes);
  } else if (run.state != "stopped") {
    for (auto* quantity :
         {&accumulator.running_millis, &accumulator.cpu_cap_millis, &accumulator.ram_byte_millis}) {
      mark_unknown(*quantity);
    }
    accumulator.reasons.insert(EvidenceReason::UnknownState);
  }

  // Outside the state checks, because disk is billed for a stopped VM as well.
  accrue_dimension(accumulator, accumulator.disk_byte_millis, billed_disk(run));
}

// Takes the accumulator by value, so its segments can be moved into the row. `reasons` comes from
// an ordered set and is therefore free of duplicates and in the order of the enum.
MeteringUsageRow build_row(Time period_start, Time period_end, EvidenceScope scope,
                           UsageAccumulator accumulator) {
  const bool all_exact = accumulator.running_millis.exact && accumulator.cpu_cap_millis.exact &&
                         accumulator.ram_byte_millis.exact && accumulator.disk_byte_millis.exact &&
                         accumulator.instance_count_exact;
  MeteringUsageRow row{
      .period_start = period_start,
      .period_end = period_end,
      .scope = scope,
      .running_millis = quantity_of(accumulator.running_millis),
      .cpu_cap_millis = quantity_of(accumulator.cpu_cap_millis),
      .ram_byte_millis = quantity_of(accumulator.ram_byte_millis),
      .disk_byte_millis = quantity_of(accumulator.disk_byte_millis),
      .instance_count = accumulator.instances.size(),
      .instance_count_exact = accumulator.instance_count_exact,
      .uncovered_cn_minutes = accumulator.uncovered_cn_minutes,
      .reasons = {accumulator.reasons.begin(), accumulator.reasons.end()},
      .segments = std::move(accumulator.segments),
  };
  // A conflict outranks exactness. `accrue` does not insert this reason, so it has to be in the
  // accumulator before this call.
  if (accumulator.reasons.contains(EvidenceReason::MultiCnConflict)) {
    row.evidence_status = MeteringEvidenceStatus::Conflict;
  } else {
    row.evidence_status =
        all_exact ? MeteringEvidenceStatus::Complete : MeteringEvidenceStatus::Incomplete;
  }
  // Running time is not multiplied by any dimension, so none can be missing from it.
  row.running_millis.missing_dimension_count = 0;
  // Stable, so segments with equal bounds and CN keep the order in which they were added.
  std::ranges::stable_sort(row.segments, [](const MeteringSegment& a, const MeteringSegment& b) {
    return std::tie(a.from, a.to, a.cn_uuid) < std::tie(b.from, b.to, b.cn_uuid);
  });
  return row;
}

std::string decimal(uint128 value) {
  std::string digits;
  // The body runs once even for zero, which gives "0". Digits come out lowest first, 120 as "021",
  // and are reversed on return.
  do {
    digits += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return {digits.rbegin(), digits.rend()};
}

}  // namespace corvel::metering
