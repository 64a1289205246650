/*
 * Renders sizes, spans, times and record values as short texts. `age` and `took` share `in_units`
 * and differ in the units they allow and in how many they show. `now` keeps the one piece of
 * state, a moment fixed for the rest of the process.
 */
#include "corvel-cli-core/format.hpp"

#include <cmath>
#include <span>

#include "corvel-base/unicode.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cli {
namespace {

struct TimeUnit {
  char letter;
  int64_t seconds;
};
// Must run from largest to smallest, as `in_units` takes each unit greedily. A year is 365 days.
constexpr TimeUnit AGE_UNITS[] = {{'y', 31'536'000}, {'w', 604'800}, {'d', 86'400},
                                  {'h', 3600},       {'m', 60},      {'s', 1}};
// Leaves out years and weeks, so ten days are "10d" here but "1w" as an age.
constexpr auto DURATION_UNITS = std::span(AGE_UNITS).subspan(2);

/// The span in its `parts` largest units that are not zero.
std::string in_units(int64_t seconds, std::span<const TimeUnit> units, int parts) {
  std::string text;
  for (const auto& unit : units) {
    // A skipped unit does not use up a part: 3605 seconds in two parts give "1h5s". Zero and
    // negative spans skip every unit and end as "0s".
    if (seconds < unit.seconds) continue;
    text += fmt::format("{}{}", seconds / unit.seconds, unit.letter);
    seconds %= unit.seconds;
    if (--parts == 0) break;
  }
  return text.empty() ? "0s" : text;
}

}  // namespace

std::string human_bytes(uint64_t bytes) {
  constexpr std::string_view UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};

  auto count = static_cast<double>(bytes);
  size_t unit = 0;
  // Stops at the last unit, so 2^60 bytes read "1024PiB".
  for (; count >= 1024 && unit + 1 < std::size(UNITS); ++unit) count /= 1024;
  // The decimal goes only when the count is exactly whole: 1024 gives "1KiB", but 1025 gives
  // "1.0KiB".
  return fmt::format("{:.{}f}{}", count, count == std::trunc(count) ? 0 : 1, UNITS[unit]);
}

Time now() {
  static const Time first = Time::now();
  return first;
}

std::string age(Time then, Time now) {
  return in_units(now.seconds_since(then), AGE_UNITS, 1);
}

std::string took(int64_t seconds) {
  return in_units(seconds, DURATION_UNITS, 2);
}

std::string pubdate(Time time) {
  return time.format("%Y-%m-%d");
}

std::string rfc3339s(Time time) {
  return time.format("%Y-%m-%dT%H:%M:%SZ");
}

std::string wire(record::AnyRef value) {
  const auto json = record::to_value(value);
  const auto text = json.as_string();
  return text ? std::string(*text) : json.to_string();
}

}  // namespace corvel::cli
