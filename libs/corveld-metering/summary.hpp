// The summary that a compute node's metering agent uploads for one sealed hourly file: which
// minutes its committed scans covered, the VM observations compressed into runs, and the scans'
// detailed errors, sealed with the SHA-256 of the content's canonical bytes.
//
// The canonical bytes are the compact JSON of the content: members in table order, no whitespace,
// `errors` and a run's `silo_id` left out when empty, every other absent member written as null.
// Summarizing the same file again gives the same bytes and the same digest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metering/coverage.hpp"
#include "corveld-metering/observation_run.hpp"
#include "corveld-metering/scan_error.hpp"
#include "corveld-metering/source.hpp"

namespace corvel::metering {

/// The versions that a producer writes, and the only ones that validation accepts.
inline constexpr uint32_t SUMMARY_SCHEMA_VERSION = 4;
inline constexpr uint32_t SUMMARIZER_VERSION = 4;
inline constexpr uint32_t SOURCE_RECORD_SCHEMA_VERSION = 4;

/// What `summary_sha256` covers.
struct MeteringSummaryContent {
  uint32_t schema_version = SUMMARY_SCHEMA_VERSION;
  uint32_t summarizer_version = SUMMARIZER_VERSION;
  MeteringSource source;
  Uuid claimed_cn_uuid;  ///< The producer's claim; the receiver authenticates the uploader itself.
  MeteringCoverage coverage;
  std::vector<VmObservationRun> runs;     ///< By `vm_uuid`, then `run_ordinal`.
  std::vector<MeteringScanError> errors;  ///< By minute, then `error_ordinal`.
  CORVEL_DESCRIBED;
};

struct MeteringSummary {
  MeteringSummaryContent content;
  std::string summary_sha256;

  /// Seals `content` as it stands: the producer has already put each run's datasets in canonical
  /// order and sorted the runs, scans and errors.
  static MeteringSummary seal(MeteringSummaryContent content);

  CORVEL_DESCRIBED;
};

/// The canonical bytes of `content`.
std::string canonical_bytes(const MeteringSummaryContent& content);

/// `sha256_hex` of the canonical bytes.
std::string summary_digest(const MeteringSummaryContent& content);

/// 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

/// Sorts datasets by name, path, kind and the four sizes, an absent value first; stable.
void canonicalize_datasets(std::vector<MeteringDataset>& datasets);

bool contains_category(const std::vector<MeteringErrorCategory>& categories,
                       MeteringErrorCategory category);

}  // namespace corvel::metering
