/*
 * Reads numbers, words and delimited parts out of short text, keeping no state. Text that does not
 * fit comes back as nothing, or as npos from the white-space search, rather than as an error.
 */
#include "nocloud-import/tokens.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::nocloud {

std::optional<uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (!is_digits(text)) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checking after every digit keeps `value` within 32 bits before the next multiplication, so
    // the 64-bit sum cannot overflow however long the text is. 4294967296 stops here, while 0007
    // reads as 7.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool is_digits(std::string_view text) {
  return !text.empty() && all_bytes(text, is_digit);
}

bool is_latest(std::string_view trimmed) {
  return equals_ignoring_ascii_case(trimmed, "latest");
}

size_t first_whitespace(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    // Taken before `pop_char` shortens `rest`, so it is the byte offset where the character
    // starts.
    const size_t at = text.size() - rest.size();
    if (is_whitespace(pop_char(rest))) return at;
  }
  return std::string_view::npos;
}

std::optional<std::string_view> after(std::string_view text, std::string_view prefix) {
  return strip_prefix(text, prefix);
}

std::optional<std::string_view> between(std::string_view text, std::string_view prefix,
                                        std::string_view suffix) {
  const auto rest = strip_prefix(text, prefix);
  if (!rest) return std::nullopt;
  return strip_suffix(*rest, suffix);
}

}  // namespace corvel::nocloud
