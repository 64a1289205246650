/*
 * Rebuilds per-CN metering coverage from evidence files and computes a digest that identifies a
 * set of such files. `reconstruct_coverage` groups the admitted files by CN, and `coverage_of`
 * then sets the minutes that expectations owe against the minutes that scans cover; what is left
 * over becomes spans, gaps, reasons and statuses. `describe_evidence_set` works on its own and
 * takes no selection, so a caller that excludes files has to pass it the reduced set. Both hold
 * pointers into the caller's `files` during the call, and no state outlives a call.
 */
#include "corveld-metering/evidence_set.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "corvel-base/number.hpp"
#include "corveld-metering/minutes.hpp"
#include "corveld-metering/summary.hpp"

namespace corvel::metering {
namespace {

// Ten minutes of grace after the hour's end: a file for 10:00 received at 11:10:00.000 is on time,
// one millisecond later it is late.
constexpr int64_t LATE_AFTER_MILLIS = 600'000;

uint32_t saturate32(size_t count) {
  return static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
}

uint64_t minutes_millis(size_t count) {
  return saturating_mul<uint64_t>(count, MILLIS_PER_MINUTE);
}

// The view borrows the bytes of `id` and must not outlive it.
std::string_view uuid_bytes(const Uuid& id) {
  return {reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()};
}

bool is_late(const EvidenceFile& file) {
  const Time deadline = file.source.period_start + 1h;
  // An hour with no representable end has no deadline to miss.
  if (deadline.unix_seconds() != file.source.period_start.unix_seconds() + 3600) return false;
  const int64_t lateness =
      std::chrono::duration_cast<std::chrono::milliseconds>(file.received_at - deadline).count();
  return lateness > LATE_AFTER_MILLIS;
}

// Picks one reason for all gaps of a CN by precedence, not per gap: an incomplete scan at minute 3
// also labels a gap at minutes 8 and 9 that had no scan.
EvidenceReason gap_reason(const std::set<EvidenceReason>& reasons, uint64_t received) {
  if (received == 0) return EvidenceReason::NoScans;
  if (reasons.contains(EvidenceReason::IncompleteScan)) return EvidenceReason::IncompleteScan;
  if (reasons.contains(EvidenceReason::UnknownBootEpoch)) return EvidenceReason::UnknownBootEpoch;
  return EvidenceReason::UnobservedInterval;
}

MeteringCoverageResult coverage_of(const Uuid& cn, Time from, Time to,
                                   std::span<const Expectation> expectations,
                                   const std::vector<const EvidenceFile*>& files) {
  // A set, so that overlapping or repeated expectations owe a minute once.
  std::set<int64_t> expected;
  for (const auto& expectation : expectations) {
    if (expectation.cn_uuid != cn) continue;
    // An expectation without an end runs to the end of the window.
    const auto range =
        minutes_in(expectation.expected_from, expectation.expected_until.value_or(to), from, to);
    for (int64_t minute = range.start; minute < range.end; ++minute) expected.insert(minute);
  }

  MeteringCoverageResult result{.cn_uuid = cn};
  std::set<EvidenceReason> reasons;
  std::set<int64_t> covered;
  uint64_t received = 0, complete = 0, timed_out = 0;
  for (const EvidenceFile* file : files) {
    const int64_t period = minute_index(file->source.period_start);
    for (const auto& scan : file->scans) {
      ++received;
      if (scan.complete) {
        ++complete;
      } else {
        reasons.insert(EvidenceReason::IncompleteScan);
      }
      if (!scan.cn_boot_time) reasons.insert(EvidenceReason::UnknownBootEpoch);
      // Covering a minute takes both a complete scan and a known boot time, so a scan can raise
      // `complete` and still leave its minute in a gap.
      if (scan.complete && scan.cn_boot_time) covered.insert(period + scan.minute_of_period);
      // Counts scans, not errors: a category listed twice in one scan adds one.
      if (contains_category(scan.error_categories, MeteringErrorCategory::QuarnLookupTimedOut)) {
        ++timed_out;
      }
    }
  }

  std::set<int64_t> missing;
  size_t covered_expected = 0;
  // Walks the expected minutes only, so scans outside them raise the scan counts but not the
  // coverage.
  for (int64_t minute : expected) {
    if (covered.contains(minute)) {
      ++covered_expected;
    } else {
      missing.insert(minute);
    }
  }
  result.covered_millis = minutes_millis(covered_expected);
  result.expected_millis = minutes_millis(expected.size());
  const auto spans = contiguous_spans(missing);
  for (const auto& span : spans) {
    result.largest_gap_millis = std::max(result.largest_gap_millis, span_millis(span));
  }

  // Tested first: a CN that owes nothing is `NotEnabled` even if scans arrived.
  if (result.expected_millis == 0) {
    result.evidence_status = MeteringEvidenceStatus::NotEnabled;
  } else if (received == 0) {
    result.evidence_status = MeteringEvidenceStatus::Missing;
    reasons.insert(EvidenceReason::NoScans);
  } else {
    result.evidence_status = result.covered_millis == result.expected_millis
                                 ? MeteringEvidenceStatus::Complete
                                 : MeteringEvidenceStatus::Incomplete;
  }
  if (!missing.empty()) reasons.insert(EvidenceReason::UnobservedInterval);

  const EvidenceReason reason = gap_reason(reasons, received);
  for (const auto& span : spans) {
    auto start = minute_start(span.first);
    // `last` is inclusive, so the gap ends where the next minute starts. A span whose bounds
    // cannot be represented yields no gap entry, though it has already counted toward the largest
    // gap.
    auto end = span.last == std::numeric_limits<int64_t>::max() ? std::nullopt
                                                                : minute_start(span.last + 1);
    if (start && end) result.gaps.push_back({cn, *start, *end, reason});
  }

  // Looks at files, not scans: a file without scans still has a delivery time, while its evidence
  // status can be `Missing`.
  if (files.empty()) {
    result.delivery_status = MeteringDeliveryStatus::Unknown;
  } else {
    result.delivery_status = std::ranges::any_of(files, [](auto* f) { return is_late(*f); })
                                 ? MeteringDeliveryStatus::Late
                                 : MeteringDeliveryStatus::OnTime;
  }
  result.received_scan_count = saturate32(received);
  result.complete_scan_count = saturate32(complete);
  result.incomplete_scan_count = saturate32(received - complete);
  result.timed_out_scan_count = saturate32(timed_out);
  result.file_count = saturate32(files.size());
  // The set hands the reasons over without duplicates and in enumeration order.
  result.reasons.assign(reasons.begin(), reasons.end());
  return result;
}

}  // namespace

bool EvidenceSelection::admits(const EvidenceFile& file) const {
  // The pair is the key, so the same file id from another CN stays admitted.
  return !excluded_files.contains({file.authenticated_cn_uuid, file.source.file_id});
}

bool EvidenceSelection::accrues(const Sample& candidate) const {
  // Calling an empty `std::function` would throw, hence the test before the call.
  return !accrual_filter || accrual_filter(candidate);
}

EvidenceSetMetadata describe_evidence_set(Time from, Time to, Time evaluated_at,
                                          std::span<const EvidenceFile> files) {
  std::vector<const EvidenceFile*> sorted;
  for (const auto& file : files) sorted.push_back(&file);
  auto key = [](const EvidenceFile* file) {
    return std::tie(file->authenticated_cn_uuid, file->source.file_id, file->summary_sha256);
  };
  std::ranges::stable_sort(sorted, [&](auto* a, auto* b) { return key(a) < key(b); });

  std::string input;
  // 16 + 16 + 64 bytes for two uuids and a hexadecimal SHA-256; it is a size hint, and other
  // lengths still work.
  input.reserve(sorted.size() * 96);
  for (const EvidenceFile* file : sorted) {
    // Field order and the lack of separators are part of the digest; changing either changes the
    // identity of existing sets.
    input += uuid_bytes(file->authenticated_cn_uuid);
    input += uuid_bytes(file->source.file_id);
    input += file->summary_sha256;
  }
  return {.evaluated_at = evaluated_at,
          .from = from,
          .to = to,
          .source_file_count = saturate32(files.size()),
          .evidence_digest = sha256_hex(input)};
}

std::vector<MeteringCoverageResult> reconstruct_coverage(Time from, Time to,
                                                         std::span<const Expectation> expectations,
                                                         std::span<const EvidenceFile> files,
                                                         const EvidenceSelection& selection) {
  std::map<Uuid, std::vector<const EvidenceFile*>> by_cn;
  // Indexing creates an empty entry, so an expected CN without files still gets a result.
  for (const auto& expectation : expectations) by_cn[expectation.cn_uuid];
  for (const auto& file : files) {
    if (selection.admits(file)) by_cn[file.authenticated_cn_uuid].push_back(&file);
  }

  std::vector<MeteringCoverageResult> results;
  results.reserve(by_cn.size());
  for (const auto& [cn, cn_files] : by_cn) {
    results.push_back(coverage_of(cn, from, to, expectations, cn_files));
  }
  return results;
}

}  // namespace corvel::metering
