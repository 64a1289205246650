// Which evidence files a request takes part with, the identity of that set, and the time-based
// coverage of each CN rebuilt from them. The operations never fail: arithmetic saturates, and
// every output order is fixed (CNs by uuid, gaps by minute, reasons in their enumeration's order).
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-metering/evidence.hpp"
#include "corveld-metering/observation_run.hpp"

namespace corvel::metering {

/// One observed minute of one instance; its minute is the key it is stored under.
struct Sample {
  const VmObservationRun* run = nullptr;  ///< Borrowed from an evidence file that outlives it.
  Uuid cn_uuid;
  Uuid file_id;
  bool complete = false;
};

/// The CN owed evidence from `expected_from` until `expected_until`, or without end.
struct Expectation {
  Uuid cn_uuid;
  Time expected_from;
  std::optional<Time> expected_until;
};

struct EvidenceSelection {
  /// Called any number of times; absent, everything accrues.
  std::function<bool(const Sample&)> accrual_filter;
  /// Pairs of an `authenticated_cn_uuid` and a source's `file_id`.
  std::set<std::pair<Uuid, Uuid>> excluded_files;

  bool admits(const EvidenceFile& file) const;
  bool accrues(const Sample& candidate) const;
};

/// The digest is the SHA-256 over the sorted (CN, file, summary digest) triples: the 16 bytes of
/// each uuid, then the digest's text. It does not depend on the order of `files`; a file given
/// twice counts and hashes twice.
EvidenceSetMetadata describe_evidence_set(Time from, Time to, Time evaluated_at,
                                          std::span<const EvidenceFile> files);

/// One result per CN named by an expectation or by an admitted file, ascending by uuid.
std::vector<MeteringCoverageResult> reconstruct_coverage(Time from, Time to,
                                                         std::span<const Expectation> expectations,
                                                         std::span<const EvidenceFile> files,
                                                         const EvidenceSelection& selection);

}  // namespace corvel::metering
