// Strict decimal numbers: no white space, no radix prefixes, no wrapping, no locale.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel {

using int128 = __int128;
using uint128 = unsigned __int128;

/// Digits after an optional "+" (or "-", where `min` is negative), within the bounds.
Result<int128> parse_signed(std::string_view text, int128 min, int128 max);
Result<uint128> parse_unsigned(std::string_view text, uint128 max);

/// An integer of any width up to 128 bits. The failures read "cannot parse integer from empty
/// string", "invalid digit found in string" and "number too large (small) to fit in target type".
template <class T>
Result<T> parse_int(std::string_view text) {
  using Limits = std::numeric_limits<T>;
  if constexpr (Limits::is_signed) {
    return static_cast<T>(TRY(parse_signed(text, Limits::min(), Limits::max())));
  } else {
    return static_cast<T>(TRY(parse_unsigned(text, Limits::max())));
  }
}

/// A decimal number with optional fraction and exponent, or "inf", "infinity" or "nan".
Result<double> parse_double(std::string_view text);

/// The shortest digits that read back equal, never with an exponent: "1", "0.25", "NaN", "inf".
std::string plain_decimal(double value);
std::string plain_decimal(float value);

template <std::unsigned_integral T>
constexpr T saturating_sub(T a, T b) {
  return a > b ? a - b : 0;
}

template <std::unsigned_integral T>
constexpr T saturating_add(T a, T b) {
  T sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<T>::max() : sum;
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T a, T b) {
  T product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<T>::max() : product;
}

}  // namespace corvel
