/*
 * Pins down how period options, timezones and loosely typed times are read, including the exact
 * start of each error message. The period tests run against the fixed clock `NOW`, whose open hour
 * begins at 14:00 UTC, and `outcome` flattens a result into one string so that successes and
 * failures fit in the same table.
 */
#include "corveladm/commands/metering/window.hpp"

#include <gmock/gmock.h>

#include "corveladm/commands/metering/billing/input.hpp"

namespace corveladm::commands::metering {
namespace {

using testing::StartsWith;

const Time NOW = Time::parse("2026-08-06T14:37:12Z").value();

// Gives the error message, or the period's bounds in UTC without the year, whatever display
// timezone was chosen.
std::string outcome(const Result<TimeSelection>& window) {
  if (!window) return window.error().message();
  return window->start.format("%m-%d %H:%M") + window->end.format(" to %m-%d %H:%M");
}

// The finalizable default ends one hour earlier than the plain one, at 13:00 instead of 14:00. An
// explicit --last keeps its end at the open hour in both.
TEST(Window, OnlyTheDefaultLagsBehind) {
  const TimeArgs unset{.timezone = "UTC"};
  EXPECT_EQ(outcome(unset.resolve(NOW)), "08-06 13:00 to 08-06 14:00");
  EXPECT_EQ(outcome(unset.resolve_finalizable(NOW)), "08-06 12:00 to 08-06 13:00");

  const TimeArgs recent{.last = "6h", .timezone = "UTC"};
  EXPECT_EQ(outcome(recent.resolve_finalizable(NOW)), "08-06 08:00 to 08-06 14:00");
}

// The cases sit on the edges of the rules. 08:00 at +05:30 is 02:30 UTC, so it is not aligned; one
// nanosecond past 14:00 already touches the open hour; 2025-01-01 to 2026-01-02 is exactly 366
// days, so one more nanosecond is too long; and 8785 hours is one more than 366 days hold. A --day
// stays a UTC day even with Asia/Tokyo.
TEST(Window, SelectsOrSaysWhyNot) {
  const std::pair<TimeArgs, std::string> cases[] = {
      {{.hour = "2026-08-06T13:00:00Z"}, "08-06 13:00 to 08-06 14:00"},
      {{.hour = " 2026-08-06T08:00:00-4:00 "}, "08-06 12:00 to 08-06 13:00"},
      {{.hour = "2026-08-06", .timezone = "-4:00"}, "08-06 04:00 to 08-06 05:00"},
      {{.hour = "2026-08-06T08:30", .timezone = "-03:30"}, "08-06 12:00 to 08-06 13:00"},
      {{.hour = "2026-08-06 08:00", .timezone = "+05:30"}, "--hour must be aligned"},
      {{.hour = "2026-08-06T14:00:00Z"}, "period cannot include the current open UTC hour"},
      {{.hour = "08:00"}, "invalid time \"08:00\"; expected"},
      {{.day = Date{2026, 8, 5}, .timezone = "Asia/Tokyo"}, "08-05 00:00 to 08-06 00:00"},
      {{.day = Date{2026, 8, 6}}, "period cannot include"},
      {{.from = "2026-08-06", .to = "2026-08-06"}, "period end must be greater"},
      {{.from = "2026-08-06", .to = "2026-08-06T14:00:00.000000001Z"}, "period cannot include"},
      {{.from = "2025-01-01", .to = "2026-01-02T00:00:00.000000001Z"}, "period exceeds the 366"},
      {{.last = "30m"}, "08-06 13:30 to 08-06 14:00"},
      {{.last = "366d"}, "08-05 14:00 to 08-06 14:00"},
      {{.last = "8785h"}, "period exceeds the 366-day command limit"},
      {{.last = "9223372036854775807d"}, "period exceeds the 366-day command limit"},
      {{.last = "99999999999999999999h"}, "invalid duration amount"},
      {{.last = "0h"}, "duration must be positive"},
      {{.last = "6"}, "duration must end in m, h, or d"},
      {{.last = "6hr"}, "duration must look like 30m, 6h, or 1d"},
      {{.last = "6H"}, "duration unit must be m, h, or d"},
  };
  // Taken by value, since the loop fills in the timezone that the command line would supply by
  // default.
  for (auto [args, expected] : cases) {
    if (args.timezone.empty()) args.timezone = "UTC";
    EXPECT_THAT(outcome(args.resolve(NOW)), StartsWith(expected));
  }
}

// The expected text is a label or an error. "+-1:00" has the right length, but its ending "-1:00"
// is padded first, and the resulting "+-01:00" is one character too long for an offset.
TEST(Timezone, ReadsOffsetsAndNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Z", "UTC"},
      {"utc", "UTC"},
      {"-00:00", "UTC"},
      {"+5:30", "+05:30"},
      {"Etc/GMT+5", "Etc/GMT+5"},
      {"America/Port-au-Prince", "America/Port-au-Prince"},
      {"+0530", "fixed timezone offsets must use the format +HH:MM or -HH:MM"},
      {"+24:00", "invalid timezone offset"},
      {"+-1:00", "fixed timezone offsets must use the format +HH:MM or -HH:MM"},
      {"+1a:00", "invalid timezone hour"},
      {"+12:+3", "invalid timezone minute"},
  };
  for (const auto& [text, expected] : cases) {
    const auto zone = DisplayTimezone::parse(text);
    EXPECT_EQ(zone ? zone->label() : zone.error().message(), expected);
  }
}

// Some of these, such as "America" and "UTC0", have the shape of a zone's name and are refused
// only when the database is asked to load them.
TEST(Timezone, IsNeverAPathOrAnotherFileOfTheDatabase) {
  for (const auto* text :
       {"", "z", "america/new_york", "America", "America/", "America//New_York", "localtime",
        "posixrules", "right/UTC", "/usr/share/zoneinfo/Japan", "Asia/../Japan", "file:Japan",
        "libc:localtime", "Fixed/UTC+01:00:00", "UTC0"}) {
    const auto zone = DisplayTimezone::parse(text);
    ASSERT_FALSE(zone) << text;
    EXPECT_THAT(zone.error().message(), StartsWith("invalid --timezone"));
  }
}

// Every text in the first list means 08:00 UTC: 10:00 at +0200 and 05:30 at -02:30 are the same
// instant. The last of them uses the Unicode minus sign U+2212. The second list shows that spaces
// inside a number, a missing zone or missing seconds are refused.
TEST(LooseTime, ReadsWhatTheReportsPrintAndWhatPeopleType) {
  for (const auto* text :
       {"2025-03-01T08:00:00Z", "2025-03-01 08:00:00 UTC", "2025-3-1t8:0:0.000z",
        " +2025 - 03 - 01T 10 : 00 : 00 +0200 ", "2025-03-01T05:30:00\u221202 : 30"}) {
    EXPECT_EQ(parse_loose_time(text).ok(), Time::from_civil({2025, 3, 1}, 8)) << text;
  }
  for (const auto* text :
       {"", "2025-03-01", "2025-03-01T08:00Z", "2025-03-01T08:00:00", "2025-02-29T08:00:00Z",
        "2025-03-01T08:00:00+02", "2025-03-01T08:00:0 0Z", "2025-03-01T08:00:00Z x",
        "20250301T080000Z", "2025-03-01T08:00:00.5 5Z"}) {
    EXPECT_FALSE(parse_loose_time(text)) << text;
  }
  // Years outside four digits must survive being printed and read again.
  for (const auto* strict : {"-0001-12-31T00:01:00Z", "+10000-01-01T00:00:00Z"}) {
    const auto time = Time::parse(strict).value();
    EXPECT_EQ(parse_loose_time(time.to_display()).ok(), time) << time.to_display();
  }
}

}  // namespace
}  // namespace corveladm::commands::metering
