// Everyday operations on UTF-8 text. Nothing here depends on the locale. A returned view points
// into the argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/format.hpp"

namespace corvel {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_alpha(char c) {
  return is_lower(c) || is_upper(c);
}
constexpr bool is_alnum(char c) {
  return is_alpha(c) || is_digit(c);
}

/// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_hex_digit(char c) {
  return hex_value(c) >= 0;
}

/// Whether every byte passes `test`; true of empty text.
bool all_bytes(std::string_view text, bool (*test)(char));

/// Without Unicode white space at the ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

/// Without any run of `c` at that end.
std::string_view trim_start(std::string_view text, char c);
std::string_view trim_end(std::string_view text, char c);

/// The rest of `text`, if it has that prefix or suffix.
std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix);
std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix);

/// Every piece between separators, empty ones included; empty text is one empty piece.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

/// The runs between Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

/// The lines without their "\n" or "\r\n"; a final line ending starts no further line.
std::vector<std::string_view> lines(std::string_view text);

/// What stands before and after the first (or the last) separator.
using Halves = std::pair<std::string_view, std::string_view>;
std::optional<Halves> split_once(std::string_view text, std::string_view separator);
std::optional<Halves> rsplit_once(std::string_view text, std::string_view separator);

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
std::string repeat(std::string_view text, size_t times);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

/// Bytes as lower-case hexadecimal digits, and back (either case).
std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view digits);

/// The texts that `text_of` makes of the items, with `separator` between them.
template <class Items, class TextOf>
std::string join(const Items& items, std::string_view separator, TextOf text_of) {
  std::string joined;
  std::string_view between;
  for (const auto& item : items) {
    joined += between;
    joined += text_of(item);
    between = separator;
  }
  return joined;
}

/// The items as `{}` prints them, with `separator` between them.
template <class Items>
std::string join(const Items& items, std::string_view separator) {
  return join(items, separator, [](const auto& item) { return fmt::format("{}", item); });
}

/// An optional value as `{}` prints it, or `absent`.
template <class T>
std::string text_or(const std::optional<T>& value, std::string_view absent) {
  return value ? fmt::format("{}", *value) : std::string(absent);
}

}  // namespace corvel
