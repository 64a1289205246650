/*
 * Checks a metering summary for one hour against itself, so that its counts, ordinals and times
 * must agree with the scans and errors it lists. `validate_summary` runs the passes, and their
 * order matters. The header pass fills the `Period` that the coverage pass needs. The coverage
 * pass then establishes that scans are sorted by minute without repeats, which the run and error
 * passes rely on to match by minute. Failures are built by `refuse` and handed outward through
 * `TRY`.
 */
#include "corveld-metering/validation.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <span>

#include "corvel-base/number.hpp"
#include "corvel-record/json.hpp"

namespace corvel::metering {
namespace {

// Serves both as the length of the period and as the modulus for its alignment, so the two cannot
// drift apart.
constexpr int64_t PERIOD_SECONDS = 3600;

Error refuse(std::string text) {
  return Error::of(MeteringValidationError{std::move(text)});
}

template <class... Args>
Error refuse(fmt::format_string<Args...> format, Args&&... args) {
  return refuse(fmt::format(format, std::forward<Args>(args)...));
}

bool is_lower_hex_digest(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

/// `time` plus whole seconds, unless the sum leaves the range of instants.
std::optional<Time> plus_seconds(Time time, int64_t seconds) {
  // The sum is compared in whole seconds with the plain integer result; a difference means the
  // instant did not land where asked.
  Time sum = time + std::chrono::seconds(seconds);
  if (sum.unix_seconds() != time.unix_seconds() + seconds) return std::nullopt;
  return sum;
}

// The nanoseconds are tested apart because the seconds alone would let 7200.5 s pass: 7200 % 3600
// is 0 there too.
bool is_exact_hour(Time time) {
  return time.subsec_nanos() == 0 && time.unix_seconds() % PERIOD_SECONDS == 0;
}

// Half-open: an instant exactly at `end` belongs to the next hour, so neighbouring periods share
// no instant.
struct Period {
  Time start, end;
  bool contains(Time t) const { return start <= t && t < end; }
};

// `period` is an output, meaningful to the caller only when this succeeds.
Result<> validate_header(const MeteringSummaryContent& content, const MeteringSummary& summary,
                         Period& period) {
  if (content.schema_version != SUMMARY_SCHEMA_VERSION) {
    return refuse("unsupported summary schema version {}", content.schema_version);
  }
  if (content.summarizer_version != SUMMARIZER_VERSION) {
    return refuse("unsupported summarizer version {}", content.summarizer_version);
  }
  const MeteringSource& source = content.source;
  if (source.record_schema_version != SOURCE_RECORD_SCHEMA_VERSION) {
    return refuse("unsupported source record schema version {}", source.record_schema_version);
  }
  if (!is_lower_hex_digest(source.sha256)) {
    return refuse("source sha256 is not 64 lowercase hexadecimal characters");
  }
  if (!is_lower_hex_digest(summary.summary_sha256)) {
    return refuse("summary sha256 is not 64 lowercase hexadecimal characters");
  }
  // The digest is recomputed from `content` alone, so the stored digest is not part of its own
  // input.
  if (summary_digest(content) != summary.summary_sha256) {
    return refuse("summary sha256 does not match canonical content");
  }
  if (source.size_bytes == 0) return refuse("source file size must be greater than zero");

  auto end = plus_seconds(source.period_start, PERIOD_SECONDS);
  if (!end) return refuse("source period end is out of range");
  period = {source.period_start, *end};
  if (!is_exact_hour(period.start) || !period.contains(source.created_at)) {
    return refuse(
        "source period_start must be an exact UTC hour and created_at must fall within it");
  }

  // The caps come before the passes that loop over these lists, and so bound their work: every run
  // walks all the scans, at most 10,000 times 60 steps.
  if (content.coverage.scans.size() > MAX_COMMITTED_SCANS) {
    return refuse("summary has more than {} committed scans", MAX_COMMITTED_SCANS);
  }
  if (content.runs.size() > MAX_RUNS) return refuse("summary has more than {} VM runs", MAX_RUNS);
  if (content.errors.size() > MAX_SCAN_ERRORS) {
    return refuse("summary has more than {} detailed scan errors", MAX_SCAN_ERRORS);
  }
  return {};
}

Result<> validate_coverage(const std::vector<MeteringScanCoverage>& scans, const Period& period) {
  std::set<Uuid> seen;
  const MeteringScanCoverage* previous = nullptr;
  for (const auto& scan : scans) {
    if (scan.minute_of_period >= MINUTES_PER_PERIOD) {
      return refuse("scan minute falls outside the source period");
    }
    // Strict order also refuses a repeated minute. Later passes need both facts: one scan per
    // minute, and list order equal to time order.
    if (previous && scan.minute_of_period <= previous->minute_of_period) {
      return refuse("scan minutes must strictly increase within a summary");
    }
    if (!seen.insert(scan.scan_id).second)
      return refuse("scan ids must be unique within a summary");
    if (scan.finished_at < scan.started_at) return refuse("scan finished_at precedes started_at");
    if (!period.contains(scan.started_at)) {
      return refuse("scan started_at falls outside the source period");
    }
    // `minute_of_period` gives an optional, and an empty one differs from any number, so it is
    // refused as well. A start 7 min 59 s into the hour must be labelled 7.
    if (minute_of_period(scan.started_at, period.start) != scan.minute_of_period) {
      return refuse("scan minute does not match its started_at");
    }
    const auto& categories = scan.error_categories;
    if (contains_category(categories, MeteringErrorCategory::Unknown)) {
      return refuse("scan contains an unknown error category");
    }
    // With `greater_equal` a neighbour pair that is equal is caught as well as one that descends.
    // `validate_errors` compares this list element by element with a `std::set`, which needs the
    // same strict order.
    if (std::ranges::adjacent_find(categories, std::greater_equal<>()) != categories.end()) {
      return refuse("scan error categories must be sorted and unique");
    }
    // The flag must agree in both directions: a scan with 5 of 5 written and no errors may not be
    // marked incomplete, nor one with 4 of 5 complete.
    const bool complete =
        scan.error_count == 0 && scan.written_count == scan.inventory_count && categories.empty();
    if (scan.complete != complete) {
      return refuse("scan complete flag is inconsistent with its counts");
    }
    previous = &scan;
  }
  return {};
}

/// The committed scans whose minutes lie in the run's span, in list order.
std::vector<const MeteringScanCoverage*> covered_scans(
    const std::vector<MeteringScanCoverage>& scans, const VmObservationRun& run) {
  std::vector<const MeteringScanCoverage*> covered;
  for (const auto& scan : scans) {
    // Both ends are inclusive. The pointers lead into `scans` and hold only while that vector is
    // left alone.
    if (scan.minute_of_period >= run.first_minute && scan.minute_of_period <= run.last_minute) {
      covered.push_back(&scan);
    }
  }
  return covered;
}

Result<> check_label(std::string_view field, std::string_view value) {
  // `size()` counts bytes, so text with multi-byte characters reaches the limit in fewer
  // characters. Exactly the limit is accepted.
  if (value.size() > MAX_LABEL_BYTES)
    return refuse("{} exceeds {} UTF-8 bytes", field, MAX_LABEL_BYTES);
  return {};
}

// Requires `first_minute <= last_minute`, which `validate_runs` checks before calling, and
// `covered` in time order.
Result<> validate_run_against_scans(const VmObservationRun& run,
                                    const std::vector<const MeteringScanCoverage*>& covered) {
  // Both end minutes count: 5 to 7 is a span of 3. With the ends reversed the subtraction would
  // not give a usable length.
  const unsigned span = run.last_minute - run.first_minute + 1u;
  // As minutes are unique, an equal count proves that no minute is absent. Scans at 5 and 7 give 2
  // against a span of 3 and are refused.
  if (covered.size() != span) return refuse("run spans a minute with no committed scan");
  if (run.observation_count != span) {
    return refuse("run observation count does not match its minute span");
  }
  // `front()` and `back()` below are undefined on an empty vector.
  if (covered.empty()) return refuse("run covers no committed scan");
  if (run.first_observed_at != covered.front()->started_at ||
      run.last_observed_at != covered.back()->started_at) {
    return refuse("run observation endpoints do not match their scan coverage");
  }
  if (run.instance_id != run.vm_uuid || run.tenant_id.is_nil() || run.project_id.is_nil()) {
    return refuse("run does not carry valid corveld instance, tenant, and project attribution");
  }

  uint64_t largest_gap = 0;
  // The gap is measured from start to start of neighbouring scans and rounded up: starts 60.0004 s
  // apart give 60,001 ms. A run of one scan has no gap and must state 0.
  for (size_t i = 0; i < covered.size(); ++i) {
    if (covered[i]->cn_boot_time != run.cn_boot_time) {
      return refuse("run boot epoch conflicts with its scans");
    }
    // Comes after the boot time check, so that the first scan is checked too although it has no
    // predecessor.
    if (i == 0) continue;
    auto gap = duration_millis_ceil(covered[i]->started_at - covered[i - 1]->started_at);
    if (!gap) return refuse("run scan timestamps do not increase or exceed duration range");
    largest_gap = std::max(largest_gap, *gap);
  }
  if (run.largest_gap_millis != largest_gap) {
    return refuse("run largest gap does not match its scan coverage");
  }
  return {};
}

Result<> validate_run_contents(const VmObservationRun& run) {
  TRY(check_label("state", run.state));
  TRY(check_label("zone_state", run.zone_state));
  TRY(check_label("brand", run.brand));
  if (run.datasets.size() > MAX_DATASETS_PER_RUN) {
    return refuse("run has more than {} datasets", MAX_DATASETS_PER_RUN);
  }
  // `greater` lets equal neighbours pass, unlike the strict test on error categories; only a
  // descending pair is refused.
  if (std::ranges::adjacent_find(run.datasets, std::greater<>()) != run.datasets.end()) {
    return refuse("run datasets are not in canonical order");
  }
  for (const auto& dataset : run.datasets) {
    TRY(check_label("dataset name", dataset.name));
    if (dataset.path) TRY(check_label("dataset path", *dataset.path));
    if (dataset.kind == MeteringDatasetKind::Unknown) {
      return refuse("run contains a dataset of unknown kind");
    }
  }
  return {};
}

Result<> validate_runs(const MeteringSummaryContent& content) {
  const VmObservationRun* previous = nullptr;
  uint32_t next_ordinal = 0;
  for (const auto& run : content.runs) {
    const bool first_of_vm = !previous || previous->vm_uuid != run.vm_uuid;
    // The tuple compares the UUID first and the ordinal second, and `<=` refuses a repeated pair.
    // Sorting keeps the runs of one VM together, which is why a single ordinal counter is enough.
    if (previous && std::tie(run.vm_uuid, run.run_ordinal) <=
                        std::tie(previous->vm_uuid, previous->run_ordinal)) {
      return refuse("VM runs must be sorted by VM UUID and run ordinal");
    }
    // Ordinals 0, 1 for one VM followed by 0 for the next are accepted; 0, 2 for one VM is
    // refused.
    if (first_of_vm) next_ordinal = 0;
    if (run.run_ordinal != next_ordinal) {
      return refuse("run ordinals must be contiguous and start at zero for each VM");
    }
    if (next_ordinal == std::numeric_limits<uint32_t>::max()) return refuse("run ordinal overflow");
    ++next_ordinal;
    // `previous` is set whenever `first_of_vm` is false. After a run ending at minute 10 the next
    // for that VM may start at 11 at the earliest; a hole between them is allowed.
    if (!first_of_vm && run.first_minute <= previous->last_minute) {
      return refuse("runs for one VM overlap or are out of source order");
    }
    // Must stay ahead of `validate_run_against_scans`, whose span arithmetic relies on it.
    if (run.last_minute >= MINUTES_PER_PERIOD || run.first_minute > run.last_minute) {
      return refuse("run minute span is empty or falls outside the source period");
    }
    TRY(validate_run_against_scans(run, covered_scans(content.coverage.scans, run)));
    TRY(validate_run_contents(run));
    previous = &run;
  }
  return {};
}

// What the detailed errors say about one scan, to be held against that scan's own figures.
struct ScanTally {
  uint64_t errors = 0;
  uint64_t without_vm = 0;
  std::set<MeteringErrorCategory> categories;
};

Result<> validate_errors(const MeteringSummaryContent& content) {
  const auto& scans = content.coverage.scans;
  // One tally per scan at the same index, including scans that no error names.
  std::vector<ScanTally> tallies(scans.size());
  const MeteringScanError* previous = nullptr;
  for (const auto& error : content.errors) {
    if (previous && std::tie(error.minute_of_period, error.error_ordinal) <=
                        std::tie(previous->minute_of_period, previous->error_ordinal)) {
      return refuse("detailed scan errors must be sorted and unique");
    }
    if (error.category == MeteringErrorCategory::Unknown) {
      return refuse("detailed scan error has unknown category");
    }
    auto scan =
        std::ranges::find(scans, error.minute_of_period, &MeteringScanCoverage::minute_of_period);
    if (scan == scans.end()) return refuse("scan error names a minute with no committed scan");
    ScanTally& tally = tallies[scan - scans.begin()];
    // Before the increment, `errors` is the number already seen and therefore the next ordinal
    // expected: 0, then 1, then 2.
    if (error.error_ordinal != tally.errors) {
      return refuse("error ordinals must be contiguous within each scan");
    }
    ++tally.errors;
    // An error without a VM stands for no inventory entry, so it is counted apart and taken out of
    // the balance below.
    if (!error.vm_uuid) {
      if (tally.without_vm == std::numeric_limits<uint64_t>::max()) {
        return refuse("scan error count overflow");
      }
      ++tally.without_vm;
    }
    tally.categories.insert(error.category);
    previous = &error;
  }

  // Every scan is visited, so one that claims errors but has no detailed ones is refused as well.
  for (size_t i = 0; i < scans.size(); ++i) {
    const auto& scan = scans[i];
    const auto& tally = tallies[i];
    if (tally.errors != scan.error_count) {
      return refuse("detailed scan errors do not match coverage error_count");
    }
    uint64_t sum = 0;
    // Written plus errors, less the errors without a VM, must equal the inventory: 8 written and 3
    // errors, 1 of them without a VM, require 10. The first two tests keep the addition and the
    // subtraction from wrapping.
    if (__builtin_add_overflow(scan.written_count, scan.error_count, &sum) ||
        sum < tally.without_vm || sum - tally.without_vm != scan.inventory_count) {
      return refuse("scan inventory, written, and error counts are inconsistent");
    }
    if (!std::ranges::equal(tally.categories, scan.error_categories)) {
      return refuse("detailed scan errors do not match coverage categories");
    }
  }
  return {};
}

}  // namespace

Result<> validate_summary(const MeteringSummary& summary) {
  const auto& content = summary.content;
  Period period;
  TRY(validate_header(content, summary, period));
  TRY(validate_coverage(content.coverage.scans, period));
  TRY(validate_runs(content));
  TRY(validate_errors(content));
  // Measures the summary as encoded here, digest included, not the bytes in which it arrived.
  const size_t body = record::to_json(summary).size();
  if (body > MAX_SUMMARY_BYTES) {
    return refuse("summary body is {} bytes; limit is {}", body, MAX_SUMMARY_BYTES);
  }
  return {};
}

std::optional<uint8_t> minute_of_period(Time instant, Time period_start) {
  // 3599 s gives 59 and is kept; 3600 s gives 60 and yields none. The range test also makes the
  // narrowing cast lossless.
  const int64_t minutes = instant.seconds_since(period_start) / 60;
  if (minutes < 0 || minutes >= MINUTES_PER_PERIOD) return std::nullopt;
  return static_cast<uint8_t>(minutes);
}

std::optional<uint64_t> duration_millis_ceil(Duration duration) {
  const int64_t nanos = duration.count();
  if (nanos < 0) return std::nullopt;
  int64_t rounded = 0;
  // Adding one less than a millisecond before dividing rounds up: 1,000,001 ns becomes 2 ms, while
  // 1,000,000 ns stays 1. A duration too near the top of the range for that addition yields none.
  if (__builtin_add_overflow(nanos, int64_t{999'999}, &rounded)) return std::nullopt;
  return static_cast<uint64_t>(rounded / 1'000'000);
}

}  // namespace corvel::metering
