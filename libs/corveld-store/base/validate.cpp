/*
 * Tests operator text for identifiers, free text and MAC addresses, and rewrites it where a
 * canonical form is wanted. Names, user names and fingerprints differ only in the length limit and
 * the slash and share one path. The check and the strip for free text share one test for hidden
 * characters, so what the strip leaves passes the check. The strict MAC test reports invalid
 * input, while the functions that normalise a MAC report a store conflict.
 */
#include "corveld-store/base/validate.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/base/invalid_input.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

namespace {

// Counted in UTF-8 bytes, not characters: a letter such as é takes two.
constexpr size_t NAME_BYTES = 63, USERNAME_BYTES = 255, FINGERPRINT_BYTES = 512;

// Both ends included, in ascending order.
constexpr std::pair<char32_t, char32_t> INVISIBLE[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200B},   {0x200E, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0x3164, 0x3164},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
};

// A carriage return counts as hidden. display_text therefore folds CR LF into LF before it asks.
bool is_hidden(char32_t c) {
  return (is_control(c) && c != '\t' && c != '\n') || is_invisible(c);
}

Error invalid(std::string_view field, auto kind) {
  return Error::of(InvalidInput{field, kind});
}

bool is_lower_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

}  // namespace

// U+200C and U+200D, the joiners, lie between two ranges of the table and are not invisible here.
bool is_invisible(char32_t c) {
  return std::ranges::any_of(
      INVISIBLE, [c](const auto& range) { return range.first <= c && c <= range.second; });
}

Result<> check_basics(std::string_view field, std::string_view value, size_t limit,
                      bool allow_slash) {
  using I = InvalidInput;
  // This must come first, since front() and back() below need at least one character.
  if (value.empty()) return invalid(field, I::Empty{});
  if (value.size() > limit)
    return invalid(field, I::TooLong{.given = value.size(), .limit = limit});

  const auto chars = to_chars(value);
  if (is_whitespace(chars.front()) || is_whitespace(chars.back()))
    return invalid(field, I::Whitespace{});
  for (char32_t c : chars) {
    if (c == '\\' || (c == '/' && !allow_slash)) return invalid(field, I::ReservedChar{c});
  }
  // The byte is unsigned so that the bytes of a multi-byte character, 0x80 and up, do not turn
  // negative and fall below 0x20.
  for (unsigned char byte : value) {
    if (byte < 0x20 || byte == 0x7F) return invalid(field, I::ControlByte{byte});
  }
  return {};
}

Result<> name(std::string_view field, std::string_view value) {
  return check_basics(field, value, NAME_BYTES, false);
}

Result<> username(std::string_view field, std::string_view value) {
  return check_basics(field, value, USERNAME_BYTES, true);
}

Result<> fingerprint(std::string_view field, std::string_view value) {
  return check_basics(field, value, FINGERPRINT_BYTES, true);
}

Result<> display_text(std::string_view field, std::string_view value) {
  // Only complete pairs are folded: "\r\r\n" becomes "\r\n", and the carriage return left over is
  // refused.
  const auto text = replace_all(value, "\r\n", "\n");
  for (char32_t c : to_chars(text)) {
    if (is_hidden(c)) return invalid(field, InvalidInput::InvisibleChar{c});
  }
  return {};
}

std::string strip_hidden_controls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  while (!text.empty()) {
    const char32_t c = pop_char(text);
    if (!is_hidden(c)) append_utf8(kept, c);
  }
  return kept;
}

Result<> mac(std::string_view field, std::string_view value) {
  bool canonical = value.size() == 17;
  // Six pairs and five colons make 17 characters, with the colons at 2, 5, 8, 11 and 14, where i %
  // 3 is 2.
  for (size_t i = 0; canonical && i < value.size(); ++i)
    canonical = i % 3 == 2 ? value[i] == ':' : is_lower_hex(value[i]);
  if (canonical) return {};
  return invalid(field, InvalidInput::NotCanonicalMac{std::string(value)});
}

// Separators are dropped wherever they stand, so 0CC4.7A01.0203 gives 0c:c4:7a:01:02:03.
Result<std::string> canonical_mac(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != '-' && c != '.' && c != ':') digits += c;
  }
  if (digits.size() != 12 || !all_bytes(digits, is_hex_digit))
    return conflict("mac {} is not 12 hex digits", quote(text));

  std::string canonical;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) canonical += ':';
    canonical += ascii_lower(digits.substr(i, 2));
  }
  return canonical;
}

Result<std::optional<std::string>> gateway_mac(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto canonical = TRY(canonical_mac(*value));
  // canonical[1] is the low digit of the first octet, and its lowest bit marks a group address. 01
  // is refused and 02 passes; broadcast, starting with ff, is refused too.
  const bool group = (hex_value(canonical[1]) & 1) != 0;
  if (group || canonical == "00:00:00:00:00:00")
    return conflict("gateway MAC {} is not a unicast address", canonical);
  return std::optional(std::move(canonical));
}

}  // namespace corvel::store
