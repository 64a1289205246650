// The vocabulary of the usage engine: the evidence files it reads, and the coverage, gaps, trace
// segments and usage rows it answers with. Intervals are half-open and lie on whole minutes;
// durations are in milliseconds, one observed minute being 60000. Quantities integrated over time
// can exceed 64 bits, so they travel as decimal strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metering/coverage.hpp"
#include "corveld-metering/observation_run.hpp"
#include "corveld-metering/query.hpp"
#include "corveld-metering/scan_error.hpp"
#include "corveld-metering/source.hpp"

namespace corvel::metering {

/// An accepted summary, bound to the CN that uploaded it.
struct EvidenceFile {
  Uuid authenticated_cn_uuid;  ///< Coverage and conflicts group by this, never by the claim.
  MeteringSource source;
  std::string summary_sha256;
  uint32_t schema_version = 0;
  uint32_t summarizer_version = 0;
  Time received_at;
  std::vector<MeteringScanCoverage> scans;
  std::vector<VmObservationRun> runs;
  std::vector<MeteringScanError> errors;  ///< Always written; missing reads as empty.
  CORVEL_DESCRIBED;
};

struct EvidenceSetMetadata {
  Time evaluated_at;
  Time from;
  Time to;
  uint32_t source_file_count = 0;  ///< Saturates.
  std::string evidence_digest;
  CORVEL_DESCRIBED;
};

/// The levels at which a usage row is attributed; absent where it is not.
struct EvidenceScope {
  std::optional<Uuid> silo_id;
  std::optional<Uuid> tenant_id;
  std::optional<Uuid> project_id;
  std::optional<Uuid> instance_id;
  bool operator==(const EvidenceScope&) const = default;
  CORVEL_DESCRIBED;
};

struct EvidenceQuantity {
  std::string value = "0";  ///< An unsigned 128-bit integer in decimal.
  bool exact = true;        ///< False when missing evidence could make the value larger.
  uint64_t missing_dimension_count = 0;
  uint64_t unknown_duration_millis = 0;
  CORVEL_DESCRIBED;
};

/// `Unknown` is an ordinary kind here; `Other` is the catch-all.
enum class MeteringSegmentKind { Supported, Absent, Unknown, Conflict, Other };
CORVEL_DESCRIBED_ENUM(MeteringSegmentKind);

struct MeteringSegment {
  Time from;
  Time to;
  MeteringSegmentKind kind{};
  std::optional<std::string> state;
  std::optional<uint64_t> cpu_cap;
  std::optional<uint64_t> memory_bytes;
  std::optional<uint64_t> disk_bytes;  ///< Absent when the billed disk is unknown.
  std::optional<Uuid> cn_uuid;
  std::optional<Uuid> file_id;
  MeteringEvidenceStatus evidence_status{};
  bool operator==(const MeteringSegment&) const = default;
  CORVEL_DESCRIBED;
};

/// Results list their reasons in this order.
enum class EvidenceReason {
  NoExpectation,
  NoScans,
  IncompleteScan,
  UnknownBootEpoch,
  ClockRegression,
  UnobservedInterval,
  FleetCoverageIncomplete,
  MissingDimension,
  UnknownState,
  MultiCnConflict,
  ErrorDetailUnavailable,
  IndexBackfillIncomplete,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(EvidenceReason);

struct EvidenceGap {
  Uuid cn_uuid;
  Time from;
  Time to;
  EvidenceReason reason{};
  CORVEL_DESCRIBED;
};

struct MeteringCoverageResult {
  Uuid cn_uuid;
  uint64_t covered_millis = 0;
  uint64_t expected_millis = 0;
  uint32_t received_scan_count = 0;
  uint32_t complete_scan_count = 0;
  uint32_t incomplete_scan_count = 0;
  uint32_t timed_out_scan_count = 0;
  uint64_t largest_gap_millis = 0;
  uint32_t file_count = 0;
  MeteringDeliveryStatus delivery_status{};
  MeteringEvidenceStatus evidence_status{};
  std::vector<EvidenceReason> reasons;
  std::vector<EvidenceGap> gaps;
  CORVEL_DESCRIBED;
};

struct MeteringUsageRow {
  Time period_start;
  Time period_end;
  EvidenceScope scope;
  EvidenceQuantity running_millis;
  EvidenceQuantity cpu_cap_millis;
  EvidenceQuantity ram_byte_millis;
  EvidenceQuantity disk_byte_millis;
  uint64_t instance_count = 0;
  bool instance_count_exact = true;
  uint64_t uncovered_cn_minutes = 0;
  MeteringEvidenceStatus evidence_status{};
  std::vector<EvidenceReason> reasons;
  std::vector<MeteringSegment> segments;  ///< By `from`, `to`, then `cn_uuid`, absent first.
  CORVEL_DESCRIBED;
};

struct MeteringUsageResult {
  std::vector<MeteringUsageRow> rows;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
