/*
 * Turns a typed size into bytes with integer arithmetic alone. The text is split into a number and
 * a unit, and the number into its whole part and fraction. Both parts are scaled by the unit in
 * 128 bits, then added.
 */
#include "corvel-cli-core/byte_size.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::cli {
namespace {

constexpr std::string_view UNIT_LETTERS = "kmgtp";

std::optional<uint64_t> multiplier_of(std::string_view unit) {
  // "TiB", "TB" and "t" all shrink to "t", while "B" and no unit at all shrink to nothing, which
  // means single bytes.
  std::string lower = ascii_lower(trim(unit));
  auto letter = strip_suffix(lower, "ib").value_or(strip_suffix(lower, "b").value_or(lower));
  if (letter.empty()) return 1;

  size_t index = UNIT_LETTERS.find(letter);
  // The length matters because `find` also matches runs such as "mg".
  if (letter.size() != 1 || index == UNIT_LETTERS.npos) return std::nullopt;
  // For "m" the index is 1, giving 2^20.
  return uint64_t{1} << (10 * (index + 1));
}

/// No digits count as 0.
std::optional<uint128> scaled(std::string_view digits, uint64_t multiplier) {
  if (digits.empty()) return 0;
  // The limit keeps the product below within 128 bits.
  auto number = parse_unsigned(digits, ~uint128{0} / multiplier);
  if (!number) return std::nullopt;
  return *number * multiplier;
}

}  // namespace

Result<uint64_t> parse_bytes(std::string_view text) {
  text = trim(text);
  auto not_a_size = [&] {
    return fail("{} is not a size; write bytes, or a number with K, M, G, or T", quote(text));
  };

  std::string_view number = text.substr(0, text.find_first_not_of("0123456789."));
  auto multiplier = multiplier_of(text.substr(number.size()));
  auto [whole, fraction] = split_once(number, ".").value_or(Halves{number, ""});
  // Refuses an empty text and a lone ".", but lets ".5K" through.
  if (!multiplier || (whole.empty() && fraction.empty())) return not_a_size();
  if (*multiplier == 1 && !fraction.empty()) {
    return fail("{}: bytes must be a whole number", quote(text));
  }

  auto whole_bytes = scaled(whole, *multiplier);
  auto fraction_bytes = scaled(fraction, *multiplier);
  // "16384P" is exactly 2^64 and is refused here.
  if (!whole_bytes || !fraction_bytes || *whole_bytes > UINT64_MAX) return not_a_size();
  // Dividing after scaling keeps the precision: for "1.25K", 25 * 1024 = 25600 becomes 2560 and
  // then 256, so the result is 1280.
  for (size_t place = 0; place < fraction.size(); ++place) *fraction_bytes /= 10;

  // Less than one unit is added to a multiple of that unit, which cannot carry past 2^64.
  return static_cast<uint64_t>(*whole_bytes + *fraction_bytes);
}

}  // namespace corvel::cli
