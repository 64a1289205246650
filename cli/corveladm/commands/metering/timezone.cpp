/*
 * Reads a display timezone and converts between instants and that zone's local times. `parse`
 * leaves a zone in one of two states: without `rules_`, where `fixed_offset_` applies and UTC is
 * simply zero, or with `rules_` loaded by cctz, where the offset depends on the instant.
 * `local_format` and `from_local` both branch on `rules_` and convert in opposite directions.
 */
#include "corveladm/commands/metering/timezone.hpp"

#include <algorithm>
#include <cstdlib>

#include <cctz/time_zone.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corveladm::commands::metering {
namespace {

using namespace corvel;

constexpr bool is_sign(char c) {
  return c == '+' || c == '-';
}

// Needs at least two characters; `parse_offset` checks the length before calling.
Result<int> two_digits(std::string_view text) {
  if (!all_bytes(text, is_digit)) return fail("invalid digit found in string");
  return (text[0] - '0') * 10 + (text[1] - '0');
}

Result<int> parse_offset(std::string_view text) {
  if (text.size() != 6 || text[3] != ':') {
    return fail("fixed timezone offsets must use the format +HH:MM or -HH:MM");
  }
  const int hours = TRY(two_digits(text.substr(1, 2)).context("invalid timezone hour"));
  const int minutes = TRY(two_digits(text.substr(4, 2)).context("invalid timezone minute"));
  if (hours > 23 || minutes > 59) return fail("invalid timezone offset");

  // The sign covers hours and minutes together: "-04:30" gives -60 * 270 = -16200 seconds. Any
  // first character but '-' counts as plus, so the caller checks for a sign first.
  return (text[0] == '-' ? -60 : 60) * (hours * 60 + minutes);
}

// The inverse of `parse_offset`, in whole minutes: -16200 becomes 270 minutes and prints as
// "-04:30". Leftover seconds are dropped.
std::string offset_text(int seconds) {
  const int minutes = std::abs(seconds) / 60;
  return fmt::format("{}{:02}:{:02}", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

/// cctz opens whatever path it is given. Every word of a zone's name begins with a capital, which
/// rules out paths and the database's other files ("localtime", "right/UTC") alike.
bool could_name_a_zone(std::string_view text) {
  return std::ranges::all_of(split(text, "/"), [](std::string_view word) {
    return !word.empty() && is_upper(word[0]) &&
           all_bytes(word, [](char c) { return is_alnum(c) || is_sign(c) || c == '_'; });
  });
}

}  // namespace

Result<DisplayTimezone> DisplayTimezone::parse(std::string_view text) {
  DisplayTimezone zone;
  if (text == "Z" || equals_ignoring_ascii_case(text, "UTC")) return zone;

  if (!text.empty() && is_sign(text[0])) {
    zone.fixed_offset_ = TRY(parse_offset(pad_offset_hour(text)));
    // A zero offset keeps the default label, so "+00:00" and "-00:00" both read as UTC.
    if (zone.fixed_offset_ != 0) zone.label_ = offset_text(zone.fixed_offset_);
    return zone;
  }

  zone.label_ = text;
  cctz::time_zone rules;
  // The name check has to come first, so that cctz never sees text shaped like a path.
  if (!could_name_a_zone(text) || !cctz::load_time_zone(zone.label_, &rules)) {
    return fail(
        "invalid --timezone {}; expected UTC, a fixed offset such as -04:00, or an IANA timezone "
        "such as America/New_York",
        quote(text));
  }
  zone.rules_ = std::make_shared<cctz::time_zone>(rules);
  return zone;
}

std::string DisplayTimezone::local_format(Time time, std::string_view pattern) const {
  const cctz::time_point<cctz::seconds> point{cctz::seconds(time.unix_seconds())};
  const int offset = rules_ ? rules_->lookup(point).offset : fixed_offset_;
  // Shifts the instant and formats it as though it were UTC, so the offset has to be written into
  // the pattern beforehand. At -14400 seconds, 12:00 UTC prints as 08:00 with "-04:00".
  return (time + std::chrono::seconds(offset))
      .format(replace_all(pattern, "%:z", offset_text(offset)));
}

std::optional<Time> DisplayTimezone::from_local(Time reading) const {
  if (!rules_) return reading - std::chrono::seconds(fixed_offset_);

  // A default `civil_second` is 1970-01-01 00:00:00, so adding the reading's seconds rebuilds the
  // same clock fields without a zone.
  const auto found = rules_->lookup(cctz::civil_second() + reading.unix_seconds());
  if (found.kind != cctz::time_zone::civil_lookup::UNIQUE) return std::nullopt;
  // The lookup works in whole seconds, so the fraction is carried over from the reading.
  return Time::from_unix(found.pre.time_since_epoch().count(), reading.subsec_nanos());
}

std::string pad_offset_hour(std::string_view text) {
  std::string padded(text);
  if (text.size() < 5) return padded;

  const auto tail = text.substr(text.size() - 5);
  const bool is_short_offset = is_sign(tail[0]) && is_digit(tail[1]) && tail[2] == ':' &&
                               all_bytes(tail.substr(3), is_digit);
  // Inserts right after the sign, four characters from the end. A tail such as "04:00" does not
  // begin with a sign and stays as it is.
  if (is_short_offset) padded.insert(text.size() - 4, "0");
  return padded;
}

}  // namespace corveladm::commands::metering
