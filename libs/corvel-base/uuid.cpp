/*
 * Converts identifiers between 16 bytes and their texts. Parsing strips one wrapping, decodes at
 * fixed positions, and only after a failure goes over the text again to explain it, so good input
 * does not pay for the messages. New identifiers, random or from a digest, go through
 * `from_digest`, which sets the version and variant bits.
 */
#include "corvel-base/uuid.hpp"

#include <algorithm>

#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel {
namespace {

constexpr std::string_view URN_PREFIX = "urn:uuid:";
constexpr size_t GROUP_LENGTHS[] = {8, 4, 4, 4, 12};

constexpr bool hyphen_precedes(size_t byte) {
  return byte == 4 || byte == 6 || byte == 8 || byte == 10;
}

// A table, because listings hold identifiers by the hundred thousand and their digits are random.
constexpr auto HEX_VALUES = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) values[c] = static_cast<int8_t>(hex_value(static_cast<char>(c)));
  return values;
}();

/// Reads exactly 32 digits, or 36 characters with the hyphens in their places.
std::optional<Uuid> decode(std::string_view text, bool hyphenated) {
  if (text.size() != (hyphenated ? 36 : 32)) return std::nullopt;

  Uuid id;
  // Unsigned, so that a byte from 0x80 up indexes the upper half of the table and not a negative
  // place.
  const auto* next = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < id.bytes.size(); ++i) {
    // The pointer moves past a hyphen only where one is due. With the size checked above, 32
    // digits and 4 hyphens use up the 36 characters exactly.
    if (hyphenated && hyphen_precedes(i) && *next++ != '-') return std::nullopt;
    const int high = HEX_VALUES[*next++];
    const int low = HEX_VALUES[*next++];
    // A negative value marks a character that is no digit, and its sign bit survives the "or" from
    // either half.
    if ((high | low) < 0) return std::nullopt;
    id.bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return id;
}

// Takes off braces or the URN prefix, not both. The result is a view into `text`, on which the
// pointer arithmetic in `diagnose` relies.
std::string_view without_wrapping(std::string_view text) {
  if (text.starts_with('{') && text.ends_with('}')) return text.substr(1, text.size() - 2);
  return strip_prefix(text, URN_PREFIX).value_or(text);
}

// Expects a text that failed to decode, and reports the first fault in the order character,
// length, group count, group length.
Error diagnose(std::string_view text, std::string_view body) {
  const auto odd = std::ranges::find_if(body, [](char c) { return c != '-' && !is_hex_digit(c); });
  if (odd != body.end()) {
    // Places count bytes from 1 in the whole text, wrapping included: in "{x" the "x" is at 2 only
    // if the brace was stripped, otherwise the brace itself is reported at 1.
    const size_t place = &*odd - text.data();
    return fail("invalid character: found `{}` at {}", first_chars(text.substr(place), 1),
                place + 1);
  }

  const auto groups = split(body, "-");
  // Only an unwrapped text without hyphens is judged by its length. 32 digits in braces are
  // reported as one group instead of five.
  if (groups.size() == 1 && body.size() == text.size()) {
    return fail("invalid length: found {}", text.size());
  }
  if (groups.size() != 5) return fail("invalid group count: expected 5, found {}", groups.size());

  // Stops at 4 at the latest: when the first four groups fit, the last must be the wrong one, or
  // the text would have decoded. Groups are numbered from 0.
  size_t group = 0;
  while (group < 4 && groups[group].size() == GROUP_LENGTHS[group]) ++group;
  return fail("invalid group length in group {}: expected {}, found {}", group,
              GROUP_LENGTHS[group], groups[group].size());
}

}  // namespace

Result<Uuid> Uuid::parse(std::string_view text) {
  const auto body = without_wrapping(text);
  if (auto id = text.size() == 32 ? decode(text, false) : decode(body, true)) return *id;
  return diagnose(text, body);
}

std::optional<Uuid> Uuid::parse_hyphenated(std::string_view text) {
  return decode(text, true);
}

Uuid Uuid::random() {
  return from_digest(random_bytes(16), 4);
}

Uuid Uuid::from_digest(std::string_view digest, int version) {
  Uuid id;
  // A digest under 16 bytes leaves the rest zero.
  std::ranges::copy(digest.substr(0, id.bytes.size()), id.bytes.begin());
  // The version takes the high half of byte 6 (AB with version 5 becomes 5B), and the variant the
  // top two bits of byte 8 (FF becomes BF).
  id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | version << 4);
  id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

std::string Uuid::to_string() const {
  constexpr char DIGITS[] = "0123456789abcdef";
  // The hyphens are there from the start; the loop steps over them.
  std::string text(36, '-');
  char* next = text.data();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (hyphen_precedes(i)) ++next;
    *next++ = DIGITS[bytes[i] >> 4];
    *next++ = DIGITS[bytes[i] & 0xF];
  }
  return text;
}

std::string Uuid::simple() const {
  return to_hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace corvel
