// Whether a received metering summary is acceptable. Validation reads the summary, changes
// nothing, and stops at the first broken rule with one message that names it. It checks, in this
// order: the versions, the digests, the source period, the caps, the committed scans, the runs,
// the detailed errors and last the size of the whole body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corveld-metering/summary.hpp"

namespace corvel::metering {

inline constexpr size_t MAX_COMMITTED_SCANS = 60;
inline constexpr size_t MAX_RUNS = 10'000;
inline constexpr size_t MAX_SCAN_ERRORS = 10'000;
inline constexpr size_t MAX_DATASETS_PER_RUN = 64;
inline constexpr size_t MAX_LABEL_BYTES = 256;
inline constexpr size_t MAX_SUMMARY_BYTES = 4'194'304;

/// The cause of every refusal; its message is the rule's text, with nothing around it.
struct MeteringValidationError {
  std::string text;
  const std::string& message() const { return text; }
};

/// Succeeds, or fails with an `Error` that carries a `MeteringValidationError`.
Result<> validate_summary(const MeteringSummary& summary);

/// The whole minutes from `period_start` to `instant`, when that is 0 to 59. An instant less
/// than a minute before the period gives 0, as the whole seconds and minutes are cut toward zero.
std::optional<uint8_t> minute_of_period(Time instant, Time period_start);

/// Whole milliseconds, a part of one counting as one; none for a negative duration.
std::optional<uint64_t> duration_millis_ceil(Duration duration);

}  // namespace corvel::metering
