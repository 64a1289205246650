/*
 * Turns the period options of a command into a checked start and end in UTC. `resolve_at` finds
 * the start of the open hour, parses the timezone, lets `chosen_period` pick the bounds from
 * whichever option was given, and applies the limits common to all of them. Typed times go through
 * `parse_instant`, which needs the timezone first because a time without an offset is read in it.
 */
#include "corveladm/commands/metering/window.hpp"

#include <algorithm>

#include "corvel-args/args.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corveladm::commands::metering {
namespace {

constexpr Duration LONGEST_PERIOD = 366 * 24h;

using Period = std::pair<Time, Time>;

Time hour_start(Time time) {
  // The remainder is made non-negative, so times before 1970 round down as well: second -1 is 3599
  // seconds into its hour, which starts at -3600.
  const int64_t into_hour = (time.unix_seconds() % 3600 + 3600) % 3600;
  return Time::from_unix(time.unix_seconds() - into_hour);
}

// `hour_start` drops fractions of a second, so 13:00:00.5 does not count as on the hour.
bool is_on_the_hour(Time time) {
  return time == hour_start(time);
}

Result<Time> parse_instant(std::string_view typed, const DisplayTimezone& timezone) {
  const std::string text(trim(typed));
  // An explicit offset wins, and --timezone plays no part in reading such a time.
  if (auto instant = Time::parse(pad_offset_hour(text))) return instant;

  // A local time may stop after the seconds, the minutes or the date.
  for (const char* rest : {"Z", ":00Z", "T00:00:00Z"}) {
    // The added "Z" lets the strict parser read the clock fields as if they were UTC; `from_local`
    // then finds the real instant. "2026-08-06 08:00" fits once ":00Z" is appended, and at -04:00
    // becomes 12:00 UTC.
    const auto reading = Time::parse(text + rest);
    if (!reading) continue;

    if (auto instant = timezone.from_local(*reading)) return *instant;
    return fail(
        "local time {} is ambiguous or does not exist in the requested timezone; give an RFC 3339 "
        "instant with an explicit offset instead",
        reading->format("%Y-%m-%d %H:%M:%S"));
  }
  return fail(
      "invalid time {}; expected an RFC 3339 instant such as 2026-08-06T12:00:00Z, or a local time "
      "as the tables print it, such as \"2026-08-06 08:00\", which is read in --timezone",
      quote(text));
}

/// An amount too large for a `Duration` gives the longest one, which no period allows.
Result<Duration> parse_duration(std::string_view text) {
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == text.npos) return fail("duration must end in m, h, or d");
  // Exactly one character may follow the digits, so "h" and "6hr" stop here, while "6H" goes on to
  // the unit check.
  if (digits == 0 || digits + 1 != text.size()) {
    return fail("duration must look like 30m, 6h, or 1d");
  }

  const uint64_t amount =
      TRY(parse_int<int64_t>(text.substr(0, digits)).context("invalid duration amount"));
  if (amount == 0) return fail("duration must be positive");

  constexpr std::pair<char, uint64_t> UNITS[] = {{'m', 60}, {'h', 3600}, {'d', 86'400}};
  for (const auto& [unit, length] : UNITS) {
    if (unit == text.back()) return seconds(saturating_mul(amount, length));
  }
  return fail("duration unit must be m, h, or d");
}

// `lag` moves only the default period, the last return. With the open hour at 14:00 and a lag of
// one hour, that is 12:00 to 13:00.
Result<Period> chosen_period(const TimeArgs& args, const DisplayTimezone& timezone, Time open_hour,
                             Duration lag) {
  if (args.from || args.to) {
    // `TimeArgs` can also be filled in without the command line, as the tests do, so the pairing
    // is checked here too.
    if (!args.to) return fail("--from requires --to");
    if (!args.from) return fail("--to requires --from");
    return Period{TRY(parse_instant(*args.from, timezone)), TRY(parse_instant(*args.to, timezone))};
  }
  if (args.hour) {
    const Time start = TRY(parse_instant(*args.hour, timezone));
    if (!is_on_the_hour(start)) return fail("--hour must be aligned to the start of a UTC hour");
    return Period{start, start + 1h};
  }
  // A day runs from midnight to midnight UTC, whatever --timezone says.
  if (args.day) return Period{Time::from_civil(*args.day), Time::from_civil(*args.day) + 24h};
  if (args.last) return Period{open_hour - TRY(parse_duration(*args.last)), open_hour};
  return Period{open_hour - lag - 1h, open_hour - lag};
}

}  // namespace

Result<> TimeSelection::require_hour_alignment() const {
  if (is_on_the_hour(start) && is_on_the_hour(end)) return {};
  return fail("storage usage periods must align to the start of a UTC hour");
}

void TimeArgs::declare(Args& a) {
  a.add(from, "--from <FROM>", "Inclusive period start; requires --to")
      .long_help(
          "Inclusive period start; requires --to.\n\nAccepts an RFC 3339 instant such as "
          "2026-08-06T12:00:00Z, or a local time as the tables print it, such as \"2026-08-06 "
          "08:00\", which is read in --timezone.")
      .needs(to)
      .conflicts_with(hour, day, last);
  a.add(to, "--to <TO>", "Exclusive period end; requires --from")
      .needs(from)
      .conflicts_with(hour, day, last);
  a.add(hour, "--hour <HOUR>", "Select one completed hour beginning at this time")
      .long_help(
          "Select one completed hour beginning at this time.\n\nTakes the same forms as --from, so "
          "a PERIOD cell can be pasted directly.")
      .conflicts_with(from, to, day, last);
  a.add(day, "--day <DAY>", "Select one UTC calendar day").conflicts_with(from, to, hour, last);
  a.add(last, "--last <LAST>",
        "Select a duration ending at the current UTC hour (for example 6h or 1d)")
      .conflicts_with(from, to, hour, day);
  a.add(timezone, "--timezone <TIMEZONE>",
        "Render timestamps in UTC, a fixed offset, or an IANA timezone")
      .long_help(
          "Render timestamps in UTC, a fixed offset, or an IANA timezone.\n\nExamples: -04:00, "
          "America/New_York, or Pacific/Guam.")
      .defaults_to("UTC")
      .allow_hyphen_values();
}

// The order of the checks matters: once the end is known to follow the start, the length is
// positive and can be compared with the limit. An end equal to the open hour is allowed, because
// the end is exclusive; today's --day fails, since it ends at the coming midnight.
Result<TimeSelection> TimeArgs::resolve_at(Time now, Duration lag) const {
  const Time open_hour = hour_start(now);
  const auto zone = TRY(DisplayTimezone::parse(timezone));
  const auto [start, end] = TRY(chosen_period(*this, zone, open_hour, lag));

  if (end <= start) return fail("period end must be greater than period start");
  if (end > open_hour) return fail("period cannot include the current open UTC hour");
  if (end - start > LONGEST_PERIOD) return fail("period exceeds the 366-day command limit");
  return TimeSelection{zone, start, end};
}

}  // namespace corveladm::commands::metering
