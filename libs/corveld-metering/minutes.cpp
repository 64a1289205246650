/*
 * Converts between instants and minute indexes and cuts sets of minutes into spans, checking or
 * saturating where extreme values would overflow.
 */
#include "corveld-metering/minutes.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/number.hpp"

namespace corvel::metering {

int64_t minute_index(Time instant) {
  const int64_t seconds = instant.unix_seconds();
  // Division truncates toward zero, so a negative remainder takes one off: second -1 gives 0 - 1 =
  // -1, while -60 divides evenly and stays -1.
  return seconds / 60 - (seconds % 60 < 0 ? 1 : 0);
}

std::optional<Time> minute_start(int64_t minute) {
  int64_t seconds = 0;
  if (__builtin_mul_overflow(minute, int64_t{60}, &seconds)) return std::nullopt;
  const Time start = Time::from_unix(seconds);
  // A `Time` that does not give back the same seconds could not represent them.
  if (start.unix_seconds() != seconds) return std::nullopt;
  return start;
}

MinuteRange minutes_in(Time a_from, Time a_to, Time b_from, Time b_to) {
  return {minute_index(std::max(a_from, b_from)), minute_index(std::min(a_to, b_to))};
}

std::vector<MinuteSpan> contiguous_spans(const std::set<int64_t>& minutes) {
  std::vector<MinuteSpan> spans;
  for (int64_t minute : minutes) {
    // Checked first, because `last + 1` would overflow at the maximum.
    if (!spans.empty() && spans.back().last != std::numeric_limits<int64_t>::max() &&
        minute == spans.back().last + 1) {
      spans.back().last = minute;
    } else {
      spans.push_back({minute, minute});
    }
  }
  return spans;
}

uint64_t span_millis(const MinuteSpan& span) {
  // The full range holds 2^64 minutes, one more than 64 bits can count.
  const auto count = static_cast<uint128>(static_cast<int128>(span.last) - span.first + 1);
  const auto millis = count * MILLIS_PER_MINUTE;
  return millis > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                       : static_cast<uint64_t>(millis);
}

}  // namespace corvel::metering
