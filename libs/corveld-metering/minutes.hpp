// The minute arithmetic of the usage engine. A minute index counts whole minutes from the Unix
// epoch: minute m covers the instants from m × 60 s (inclusive) to (m + 1) × 60 s (exclusive).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "corvel-base/time.hpp"

namespace corvel::metering {

inline constexpr uint64_t MILLIS_PER_MINUTE = 60'000;

/// Consecutive minutes, both ends included.
struct MinuteSpan {
  int64_t first = 0;
  int64_t last = 0;
  bool operator==(const MinuteSpan&) const = default;
};

/// The minutes from `start` up to but not including `end`; none when `start >= end`.
struct MinuteRange {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const MinuteRange&) const = default;
};

/// Rounds toward negative infinity; the sub-second part is ignored.
int64_t minute_index(Time instant);

/// The start of minute `minute`, when that instant can be represented.
std::optional<Time> minute_start(int64_t minute);

/// The minutes of the intersection of two half-open windows: from the minute of the later start
/// up to the minute of the earlier end.
MinuteRange minutes_in(Time a_from, Time a_to, Time b_from, Time b_to);

/// The maximal runs of consecutive minutes, ascending.
std::vector<MinuteSpan> contiguous_spans(const std::set<int64_t>& minutes);

/// `(last - first + 1) × 60000`, saturating.
uint64_t span_millis(const MinuteSpan& span);

}  // namespace corvel::metering
