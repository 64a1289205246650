/*
 * Turns RFC 3339 text and calendar dates into instants and back, and does arithmetic on them
 * within fixed limits. An instant is whole seconds since 1970 plus nanoseconds counted forward,
 * even before 1970. Parsing takes a Scanner through the fields in order, and its finish must be
 * checked before the values are used; printing goes through one pattern formatter. Sums pass
 * through from_unix, which carries nanoseconds into seconds.
 */
#include "corvel-base/time.hpp"

#include <algorithm>

#include <fmt/compile.h>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"

namespace corvel {
namespace {

constexpr int64_t NANOS_PER_SECOND = 1'000'000'000;
constexpr int64_t SECONDS_PER_DAY = 86'400;

constexpr std::string_view INVALID = "input contains invalid characters";
constexpr std::string_view TOO_SHORT = "premature end of input";
constexpr std::string_view TOO_LONG = "trailing input";
constexpr std::string_view OUT_OF_RANGE = "input is out of range";

// Rounds down for a positive `b`, where plain division rounds toward zero: second -1 over a day of
// 86,400 gives day -1, and floor_mod gives second 86,399 of it.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}
int64_t floor_mod(int64_t a, int64_t b) {
  return a % b + (a % b < 0 ? b : 0);
}

bool has_four_digits(int year) {
  return year >= 0 && year <= 9999;
}

/// Reads the fields of a date or time from left to right and remembers the first fault.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  Date date() {
    Date date;
    date.year = year();
    one_of("-");
    date.month = number(2, 1, 12);
    one_of("-");
    date.day = number(2, 1, 31);
    if (!date.is_valid()) reject(OUT_OF_RANGE);
    return date;
  }

  /// Four digits, or else a sign and a year that four digits cannot spell.
  int year() {
    constexpr size_t MOST_DIGITS = 6;
    if (!rest_.starts_with('+') && !rest_.starts_with('-')) return number(4, 0, 9999);

    const int sign = one_of("+-") == '-' ? -1 : 1;
    // The digit count is the distance to the next hyphen, kept within 4 to 6: "10000-01-01" reads
    // five. With no hyphen, find gives npos and six digits are tried.
    const size_t digits = std::clamp<size_t>(rest_.find('-'), 4, MOST_DIGITS);
    const int year = sign * number(digits, 0, INT32_MAX);
    // "+2024" and "-0000" fail here, while "-0001" and "+10000" pass. A number that already failed
    // is 0 and lands here too, but its own fault stands.
    return has_four_digits(year) ? reject(INVALID) : year;
  }

  int number(size_t digits, int min, int max) {
    if (rest_.size() < digits) return reject(TOO_SHORT);

    int value = 0;
    for (char c : rest_.substr(0, digits)) {
      if (!is_digit(c)) return reject(INVALID);
      value = value * 10 + (c - '0');
    }
    rest_.remove_prefix(digits);
    return value < min || value > max ? reject(OUT_OF_RANGE) : value;
  }

  char one_of(std::string_view allowed) {
    if (rest_.empty()) return static_cast<char>(reject(TOO_SHORT));

    const char c = rest_.front();
    rest_.remove_prefix(1);
    if (std::ranges::find(allowed, c) == allowed.end()) reject(INVALID);
    return c;
  }

  /// An optional fraction of a second; digits past the ninth are dropped.
  int64_t nanos() {
    if (!rest_.starts_with('.')) return 0;
    rest_.remove_prefix(1);

    int64_t scale = NANOS_PER_SECOND / 10;
    // At least one digit must follow the point. The scale falls from 100,000,000 to 1 at the ninth
    // digit and then to 0, so further digits are consumed but add nothing.
    int64_t nanos = number(1, 0, 9) * scale;
    for (; !rest_.empty() && is_digit(rest_.front()); rest_.remove_prefix(1)) {
      scale /= 10;
      nanos += (rest_.front() - '0') * scale;
    }
    return nanos;
  }

  int offset_seconds() {
    const char sign = one_of("Zz+-");
    if (sign != '+' && sign != '-') return 0;

    const int hours = number(2, 0, 23);
    one_of(":");
    const int seconds = hours * 3600 + number(2, 0, 59) * 60;
    return sign == '-' ? -seconds : seconds;
  }

  Result<> finish() {
    if (!rest_.empty()) reject(TOO_LONG);
    if (!fault_.empty()) return Error(std::string(fault_));
    return {};
  }

 private:
  // Keeps the first fault only and returns 0, so a reader can return it as its value and the
  // caller can go on without checking each field.
  int reject(std::string_view fault) {
    if (fault_.empty()) fault_ = fault;
    return 0;
  }

  std::string_view rest_;
  std::string_view fault_;
};

void append_padded(std::string& text, int64_t value, int width) {
  if (width == 2) {
    text += {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  } else {
    text += fmt::format(FMT_COMPILE("{:0{}}"), value, width);
  }
}

void append_fraction(std::string& text, uint32_t nanos) {
  if (nanos == 0) return;

  // Drops groups of three zeros, leaving 3, 6 or 9 digits: 250,000,000 becomes ".250" and 1,000
  // becomes ".000001". The return on zero above also keeps this loop from running forever.
  int digits = 9;
  for (; nanos % 1000 == 0; nanos /= 1000) digits -= 3;
  text += '.';
  append_padded(text, nanos, digits);
}

}  // namespace

Duration seconds(uint64_t count) {
  constexpr uint64_t MOST = Duration::max().count() / NANOS_PER_SECOND;
  return std::chrono::seconds(std::min(count, MOST));
}

int64_t whole_seconds(Duration duration) {
  return duration.count() / NANOS_PER_SECOND;
}

Result<Date> Date::parse(std::string_view text) {
  Scanner scanner(text);
  const Date date = scanner.date();
  TRY(scanner.finish());
  return date;
}

// The conversions count in 400-year eras of years that begin on 1 March, which puts the leap day
// last. Unlike those of <chrono> they hold beyond the year 32767.
Date Date::from_days(int64_t days_since_epoch) {
  // Moves day 0 from 1970-01-01 to 0000-03-01, the start of an era. An era has 400 * 365 + 97 =
  // 146,097 days.
  const int64_t days = days_since_epoch + 719'468;
  const int64_t era = floor_div(days, 146'097);
  const int64_t day_of_era = days - era * 146'097;
  // Takes the leap days out before dividing by 365. Day 1460 is the leap day that closes the
  // fourth year: 1460 - 1 = 1459 gives year 3, where 1460 / 365 would give 4.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // From March on, month lengths repeat in five-month groups of 153 days: day 30 gives 152 / 153 =
  // 0, March, and day 31 gives 157 / 153 = 1, April.
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;

  const int month = static_cast<int>((month_from_march + 2) % 12 + 1);
  return {.year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0)),
          .month = month,
          .day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1)};
}

int64_t Date::days_since_epoch() const {
  const int64_t march_year = int64_t{year} - (month <= 2 ? 1 : 0);
  const int64_t era = floor_div(march_year, 400);
  const int64_t year_of_era = march_year - era * 400;
  const int64_t day_of_year = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  return era * 146'097 + year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year -
         719'468;
}

bool Date::is_valid() const {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // Days up to 28 exist in every month. Later ones are checked by a round trip: 2100-02-29 comes
  // back as 1 March, so it is not equal.
  return day <= 28 || from_days(days_since_epoch()) == *this;
}

std::string Date::to_string() const {
  return Time::from_civil(*this).format("%Y-%m-%d");
}

Time Time::now() {
  return from_unix(0, Duration(std::chrono::system_clock::now().time_since_epoch()).count());
}

Time Time::from_unix(int64_t seconds, int64_t nanos) {
  // Far enough for any calendar, and near enough that no arithmetic on instants overflows.
  constexpr int64_t FARTHEST = int64_t{1} << 52;

  Time time;
  // Seconds are clamped before the carry is added, and negative nanos borrow: (0, -1) becomes
  // second -1 with 999,999,999 nanos.
  time.seconds_ = std::clamp(seconds, -FARTHEST, FARTHEST) + floor_div(nanos, NANOS_PER_SECOND);
  time.nanos_ = static_cast<uint32_t>(floor_mod(nanos, NANOS_PER_SECOND));
  return time;
}

Time Time::from_civil(Date date, int hour, int minute, int second) {
  return from_unix(date.days_since_epoch() * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second);
}

Result<Time> Time::parse(std::string_view text) {
  Scanner scanner(text);
  const Date date = scanner.date();
  scanner.one_of("Tt ");
  const int hour = scanner.number(2, 0, 23);
  scanner.one_of(":");
  const int minute = scanner.number(2, 0, 59);
  scanner.one_of(":");
  const int second = scanner.number(2, 0, 60);
  const int64_t nanos = scanner.nanos();
  const int offset = scanner.offset_seconds();
  TRY(scanner.finish());

  // The local time is taken as though it were UTC, then the offset is subtracted: 23:30 at -01:00
  // becomes 00:30 on the next day.
  Time time =
      from_unix(from_civil(date, hour, minute, std::min(second, 59)).seconds_ - offset, nanos);
  // A leap second is the second before it with a second's worth of nanos, so it prints as it came.
  if (second == 60) time.nanos_ += NANOS_PER_SECOND;
  return time;
}

Date Time::date() const {
  return Date::from_days(floor_div(seconds_, SECONDS_PER_DAY));
}

std::string Time::to_string() const {
  return format("%Y-%m-%dT%H:%M:%S%fZ");
}

std::string Time::to_rfc3339() const {
  return format("%Y-%m-%dT%H:%M:%S%f+00:00");
}

std::string Time::to_display() const {
  return format("%Y-%m-%d %H:%M:%S%f UTC");
}

std::string Time::format(std::string_view pattern) const {
  const Date day = date();
  const int64_t second_of_day = floor_mod(seconds_, SECONDS_PER_DAY);

  std::string text;
  text.reserve(pattern.size() + 12);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A "%" that ends the pattern prints as itself. An unknown letter prints without its "%", so
    // "%%" gives one "%".
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'Y':
        if (!has_four_digits(day.year)) text += day.year < 0 ? '-' : '+';
        append_padded(text, std::abs(day.year), 4);
        break;
      case 'm':
        append_padded(text, day.month, 2);
        break;
      case 'd':
        append_padded(text, day.day, 2);
        break;
      case 'H':
        append_padded(text, second_of_day / 3600, 2);
        break;
      case 'M':
        append_padded(text, second_of_day / 60 % 60, 2);
        break;
      case 'S':
        // In a leap second nanos_ is a billion or more, which adds 1 to 59 and prints 60; the
        // fraction below leaves that billion out.
        append_padded(text, second_of_day % 60 + nanos_ / NANOS_PER_SECOND, 2);
        break;
      case 'f':
        append_fraction(text, nanos_ % NANOS_PER_SECOND);
        break;
      default:
        text += pattern[i];
    }
  }
  return text;
}

int64_t Time::seconds_since(Time earlier) const {
  // Swapping the operands cuts a negative gap toward zero, just like a positive one. Below, a
  // smaller fraction borrows a second: from 10.9 to 11.1 is 1 - 1 = 0.
  if (*this < earlier) return -earlier.seconds_since(*this);
  return seconds_ - earlier.seconds_ - (nanos_ < earlier.nanos_ ? 1 : 0);
}

Time Time::operator+(Duration duration) const {
  return from_unix(seconds_ + whole_seconds(duration),
                   nanos_ + duration.count() % NANOS_PER_SECOND);
}

Time Time::operator-(Duration duration) const {
  return from_unix(seconds_ - whole_seconds(duration),
                   nanos_ - duration.count() % NANOS_PER_SECOND);
}

Duration Time::operator-(Time earlier) const {
  // The seconds can differ by about 2^53, and a billion times that overflows 64 bits, so the
  // product is formed in 128 and clamped afterwards.
  const int128 nanos =
      int128{seconds_ - earlier.seconds_} * NANOS_PER_SECOND + nanos_ - earlier.nanos_;
  return Duration(static_cast<int64_t>(std::clamp<int128>(nanos, INT64_MIN, INT64_MAX)));
}

Time latest_deadline() {
  return Time::from_civil(Date{262142, 12, 31}, 23, 59, 59) + 999'999'999ns;
}

Time deadline_after(Time start, uint64_t seconds) {
  // The largest whole number of seconds that a signed 64-bit count of milliseconds holds.
  constexpr uint64_t LONGEST_SPAN = 9'223'372'036'854'775;
  const Time latest = latest_deadline();
  if (seconds > LONGEST_SPAN) return latest;
  const int64_t room = latest.unix_seconds() - start.unix_seconds();
  // Comparing with the room left avoids forming a sum past the limit. A start beyond the latest
  // deadline leaves negative room, so even 0 seconds gives the latest deadline.
  if (static_cast<int64_t>(seconds) > room) return latest;
  const Time sum = Time::from_unix(start.unix_seconds() + static_cast<int64_t>(seconds),
                                   static_cast<int64_t>(start.subsec_nanos()));
  return std::min(sum, latest);
}

}  // namespace corvel
