// UTF-8 decoding and the few Unicode properties that the tools need.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

/// Removes the first character of non-empty text. A malformed sequence gives U+FFFD.
char32_t pop_char(std::string_view& text);

void append_utf8(std::string& text, char32_t c);

bool is_ascii(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

/// Fails with the place of the first malformed sequence.
Result<> check_utf8(std::string_view bytes);

/// The bytes as text, with U+FFFD for each malformed sequence.
std::string from_utf8_lossy(std::string_view bytes);

std::u32string to_chars(std::string_view text);
std::string from_chars(std::u32string_view chars);

size_t char_count(std::string_view text);

/// The first `count` characters, or all of them when there are fewer.
std::string_view first_chars(std::string_view text, size_t count);

/// U+0000 to U+001F and U+007F to U+009F.
constexpr bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

/// The embeddings, overrides and isolates, U+202A to U+202E and U+2066 to U+2069, which turn
/// the rest of a line around on a terminal.
constexpr bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
bool is_whitespace(char32_t c);

/// Terminal cells: two for wide characters, none for those that do not advance the cursor, and one
/// for the rest. A text is measured by its glyphs, so an emoji sequence takes two cells in all.
size_t display_width(char32_t c);
size_t display_width(std::string_view text);

std::string to_lower(std::string_view text);

/// By the full mapping, in which one character may become several: "ß" gives "SS".
std::string to_upper(std::string_view text);

/// The text in double quotes, with backslash escapes for the quote, the backslash and whatever
/// would not print (\n, \t, \u{1b}). Safe to show whatever the text holds.
std::string quote(std::string_view text);

/// The text with "?" for each control character, bidirectional ones too, so that it cannot steer
/// a terminal.
std::string scrub(std::string_view text);

}  // namespace corvel
