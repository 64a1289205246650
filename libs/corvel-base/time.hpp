// Instants in UTC with nanosecond precision, calendar dates, and their RFC 3339 texts.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel {

/// Spans up to 292 years. Write literals as `2s` and `150ms`.
using Duration = std::chrono::nanoseconds;
using namespace std::chrono_literals;

/// A count of seconds from outside as a duration, stopping at the longest one.
Duration seconds(uint64_t count);
int64_t whole_seconds(Duration duration);

/// A day of the proleptic Gregorian calendar, written "2026-01-31".
struct Date {
  int year = 1970;
  int month = 1;
  int day = 1;

  static Result<Date> parse(std::string_view text);
  static Date from_days(int64_t days_since_epoch);

  bool is_valid() const;
  int64_t days_since_epoch() const;
  std::string to_string() const;

  auto operator<=>(const Date&) const = default;
};

/// An instant; the default is the Unix epoch.
class Time {
 public:
  constexpr Time() = default;

  /// The system clock. Code whose tests must steer time asks a `Clock` instead.
  static Time now();
  static Time from_unix(int64_t seconds, int64_t nanos = 0);
  static Time from_civil(Date date, int hour = 0, int minute = 0, int second = 0);

  /// Reads RFC 3339 with any offset, and the signed years that `to_string` writes outside 0 to
  /// 9999. A leap second is kept, and prints as it was read; arithmetic takes it for the next
  /// second.
  static Result<Time> parse(std::string_view text);

  int64_t unix_seconds() const { return seconds_; }
  int64_t unix_millis() const { return seconds_ * 1000 + nanos_ / 1'000'000; }
  uint32_t subsec_nanos() const { return nanos_; }
  Date date() const;

  /// "2026-01-31T08:00:00Z", with 3, 6 or 9 digits of fraction when there is one. The wire form.
  std::string to_string() const;

  /// As `to_string`, but ending in "+00:00".
  std::string to_rfc3339() const;

  /// "2026-01-31 08:00:00 UTC", with the fraction as in `to_string`.
  std::string to_display() const;

  /// Fills in %Y, %m, %d, %H, %M and %S, and %f with the fraction of `to_string`, point included.
  std::string format(std::string_view pattern) const;

  /// Whole seconds since `earlier`, cut towards zero; unlike `-`, good for any two instants.
  int64_t seconds_since(Time earlier) const;

  Time operator+(Duration duration) const;
  Time operator-(Duration duration) const;

  /// Stops at the ends of `Duration`.
  Duration operator-(Time earlier) const;

  auto operator<=>(const Time&) const = default;

 private:
  int64_t seconds_ = 0;
  uint32_t nanos_ = 0;  ///< A second or more only within a leap second.
};

/// The latest instant that a deadline reaches: 262142-12-31T23:59:59.999999999Z.
Time latest_deadline();

/// `start` plus a caller's count of seconds (a time to live, a lease), stopping at
/// `latest_deadline()` instead of passing it.
Time deadline_after(Time start, uint64_t seconds);

}  // namespace corvel
