/*
 * Trims, splits and converts text, mostly by narrowing a view step by step. The functions split
 * and lines loop on split_once until it finds no further separator, and replace_all joins what
 * split returns. White space is judged by whole UTF-8 characters through pop_char, while ASCII
 * case and hexadecimal work byte by byte. Pieces are views, so the caller must keep the original
 * text alive while using them.
 */
#include "corvel-base/text.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"

namespace corvel {
namespace {

// Bytes of a multi-byte UTF-8 character lie outside A to Z, so they pass through unchanged.
char lowered(char c) {
  return is_upper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
}
char raised(char c) {
  return is_lower(c) ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string mapped(std::string_view text, char (*map)(char)) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), map);
  return result;
}

/// The length in bytes of the leading run of characters that are (or are not) white space.
size_t leading_run(std::string_view text, bool of_whitespace) {
  auto rest = text;
  while (!rest.empty()) {
    // The step is taken on a copy, so the character that ends the run stays uncounted.
    auto after = rest;
    if (is_whitespace(pop_char(after)) != of_whitespace) break;
    rest = after;
  }
  return text.size() - rest.size();
}

std::optional<Halves> split_at(std::string_view text, size_t position, size_t gap) {
  if (position == std::string_view::npos) return std::nullopt;
  return Halves{text.substr(0, position), text.substr(position + gap)};
}

}  // namespace

bool all_bytes(std::string_view text, bool (*test)(char)) {
  return std::ranges::all_of(text, test);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::string_view trim_start(std::string_view text) {
  return text.substr(leading_run(text, true));
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && (text[start] & 0xC0) == 0x80) --start;

    auto last = text.substr(start);
    // The character must also use up every byte from its start to the end; a space followed by a
    // stray continuation byte is therefore kept.
    if (!is_whitespace(pop_char(last)) || !last.empty()) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim_start(std::string_view text, char c) {
  while (text.starts_with(c)) text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text, char c) {
  while (text.ends_with(c)) text.remove_suffix(1);
  return text;
}

std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return std::nullopt;
  return text.substr(0, text.size() - suffix.size());
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  // An empty separator would be found at position 0 and remove nothing, so the loop below would
  // never end.
  if (separator.empty()) return {text};

  std::vector<std::string_view> pieces;
  while (auto halves = split_once(text, separator)) {
    pieces.push_back(halves->first);
    text = halves->second;
  }
  pieces.push_back(text);
  return pieces;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  // After each trim the text is empty or starts with a word, so the run has at least one character
  // and the loop advances.
  for (text = trim_start(text); !text.empty(); text = trim_start(text)) {
    words.push_back(text.substr(0, leading_run(text, false)));
    text.remove_prefix(words.back().size());
  }
  return words;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (auto halves = split_once(text, "\n")) {
    result.push_back(strip_suffix(halves->first, "\r").value_or(halves->first));
    text = halves->second;
  }
  // A last line without "\n" keeps a trailing "\r", since only ended lines are stripped of it.
  if (!text.empty()) result.push_back(text);
  return result;
}

std::optional<Halves> split_once(std::string_view text, std::string_view separator) {
  return split_at(text, text.find(separator), separator.size());
}

std::optional<Halves> rsplit_once(std::string_view text, std::string_view separator) {
  return split_at(text, text.rfind(separator), separator.size());
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // Inserted text is not searched again: replacing "aa" by "b" in "aaa" gives "ba". An empty
  // `from` leaves the text as it is.
  return join(split(text, from), to, [](std::string_view piece) { return piece; });
}

std::string repeat(std::string_view text, size_t times) {
  std::string result;
  result.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) result += text;
  return result;
}

std::string ascii_lower(std::string_view text) {
  return mapped(text, lowered);
}

std::string ascii_upper(std::string_view text) {
  return mapped(text, raised);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, lowered, lowered);
}

std::string to_hex(std::string_view bytes) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  std::string digits;
  digits.reserve(bytes.size() * 2);
  // Unsigned bytes keep both indexes within 0 to 15; a negative char would shift to a negative
  // number.
  for (unsigned char byte : bytes) {
    digits += DIGITS[byte >> 4];
    digits += DIGITS[byte & 0xF];
  }
  return digits;
}

std::optional<std::string> from_hex(std::string_view digits) {
  // Checking the digits first keeps the -1 of hex_value out of the shift below. Empty input passes
  // and gives an empty string.
  if (digits.size() % 2 != 0 || !all_bytes(digits, is_hex_digit)) return std::nullopt;

  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(hex_value(digits[i]) << 4 | hex_value(digits[i + 1]));
  }
  return bytes;
}

}  // namespace corvel
