// The small readings of text that every vendor's grammar shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvel::nocloud {

/// One or more ASCII digits after an optional "+", at most 4294967295.
std::optional<uint32_t> parse_u32(std::string_view text);

/// As `parse_u32`, with 0 for what does not read; the order key of a version.
inline uint32_t key_u32(std::string_view text) {
  return parse_u32(text).value_or(0);
}

/// One or more ASCII digits, nothing else.
bool is_digits(std::string_view text);

/// "latest" in any mix of ASCII case, once trimmed.
bool is_latest(std::string_view trimmed);

/// Where the first Unicode white-space character begins, or npos.
size_t first_whitespace(std::string_view text);

/// `text` without its first `prefix`, or nothing.
std::optional<std::string_view> after(std::string_view text, std::string_view prefix);

/// The text between `prefix` and `suffix`, which may not overlap; or nothing.
std::optional<std::string_view> between(std::string_view text, std::string_view prefix,
                                        std::string_view suffix);

}  // namespace corvel::nocloud
