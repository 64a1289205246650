#include "corvel-base/number.hpp"

#include <charconv>
#include <cmath>

#include "corvel-base/text.hpp"

namespace corvel {
namespace {

Result<uint128> parse_digits(std::string_view digits, uint128 max, std::string_view too) {
  if (digits.empty()) return fail("invalid digit found in string");

  uint128 value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return fail("invalid digit found in string");
    const unsigned digit = c - '0';
    if (digit > max || value > (max - digit) / 10) {
      return fail("number too {} to fit in target type", too);
    }
    value = value * 10 + digit;
  }
  return value;
}

/// What a well-formed number beyond the range of a double rounds to.
double overflow_or_underflow(std::string_view number) {
  const auto e = std::min(number.find_first_of("eE"), number.size());
  const auto mantissa = number.substr(0, e);
  const auto point = std::min(mantissa.find('.'), mantissa.size());
  int128 magnitude = int128(point) - int128(mantissa.find_first_of("123456789"));

  if (e < number.size()) {
    const auto exponent = number.substr(e + 1);
    magnitude +=
        parse_int<int64_t>(exponent).value_or(exponent.starts_with('-') ? INT64_MIN : INT64_MAX);
  }
  return std::copysign(magnitude > 0 ? HUGE_VAL : 0.0, number.starts_with('-') ? -1 : 1);
}

template <class Float>
std::string shortest_fixed(Float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // The fixed notation of `to_chars` spells large numbers out exactly; we want the short digits.
  char buffer[32];
  const auto end =
      std::to_chars(buffer, std::end(buffer), std::abs(value), std::chars_format::scientific).ptr;
  const auto [mantissa, exponent] = *split_once({buffer, end}, "e");
  const auto digits = replace_all(mantissa, ".", "");
  const int whole = *parse_int<int>(exponent) + 1;

  const std::string sign = std::signbit(value) ? "-" : "";
  if (whole <= 0) return sign + "0." + std::string(-whole, '0') + digits;
  if (whole >= std::ssize(digits)) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace

Result<uint128> parse_unsigned(std::string_view text, uint128 max) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  return parse_digits(strip_prefix(text, "+").value_or(text), max, "large");
}

Result<int128> parse_signed(std::string_view text, int128 min, int128 max) {
  if (min < 0 && text.starts_with('-')) {
    return static_cast<int128>(
        -TRY(parse_digits(text.substr(1), -static_cast<uint128>(min), "small")));
  }
  return static_cast<int128>(TRY(parse_unsigned(text, static_cast<uint128>(max))));
}

Result<double> parse_double(std::string_view text) {
  if (text.empty()) return fail("cannot parse float from empty string");
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);

  double value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // `from_chars` also takes "nan(payload)".
  if (status == std::errc::invalid_argument || end != text.data() + text.size() ||
      text.ends_with(')')) {
    return fail("invalid float literal");
  }
  return status == std::errc::result_out_of_range ? overflow_or_underflow(text) : value;
}

std::string plain_decimal(double value) {
  return shortest_fixed(value);
}

std::string plain_decimal(float value) {
  return shortest_fixed(value);
}

}  // namespace corvel
