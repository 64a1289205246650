#include "corvel-config-tui/app/key.hpp"

#include <bit>
#include <cstdint>
#include <string>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::config::tui {
namespace {

using enum KeyCode;

constexpr char ESCAPE = '\x1b';
constexpr unsigned CTRL_MODIFIER = 4;

/// By the last byte of a sequence, with the number before it where that is a tilde.
constexpr std::pair<std::string_view, KeyCode> SEQUENCES[] = {
    {"A", Up},   {"B", Down},    {"C", Right},     {"D", Left}, {"Z", BackTab},
    {"H", Home}, {"1~", Home},   {"7~", Home},     {"F", End},  {"4~", End},
    {"8~", End}, {"5~", PageUp}, {"6~", PageDown},
};

/// What follows "Esc [" or "Esc O": numbers parted by semicolons, then a byte that ends it.
Key decode_sequence(const FollowingByte& next) {
  std::string numbers;
  auto last = next();
  for (; last && (is_digit(*last) || *last == ';'); last = next()) numbers += *last;
  if (last == '[') next();  // The Linux console's function keys have one byte more.
  if (!last) return {};

  auto [number, modifiers] = split_once(numbers, ";").value_or(Halves(numbers, "1"));
  auto name = std::string(last == '~' ? number : "") + *last;
  bool ctrl = (parse_int<unsigned>(modifiers).value_or(1) - 1) & CTRL_MODIFIER;
  for (auto [spelling, code] : SEQUENCES) {
    if (name == spelling) return {.code = code, .ctrl = ctrl};
  }
  return {};
}

Key decode_escape(const FollowingByte& next) {
  auto second = next();
  if (!second) return {Esc};
  if (second == '[' || second == 'O') return decode_sequence(next);
  return decode_key(*second, next);  // With Alt, which means nothing here.
}

Key decode_character(char first, const FollowingByte& next) {
  std::string bytes{first};
  for (int missing = std::countl_one(static_cast<uint8_t>(first)) - 1; missing > 0; --missing) {
    bytes += next().value_or('\0');
  }
  if (!is_valid_utf8(bytes)) return {};

  char32_t character = to_chars(bytes).front();
  return is_control(character) ? Key{} : Key{Character, character};
}

}  // namespace

Key decode_key(char first, const FollowingByte& next) {
  switch (first) {
    case ESCAPE:
      return decode_escape(next);
    case '\r':
    case '\n':
      return {Enter};
    case '\t':
      return {Tab};
    case '\b':
    case '\x7f':
      return {Backspace};
    default:
      break;
  }

  if (first >= 1 && first <= 26) return {Character, static_cast<char32_t>('a' + first - 1), true};
  return decode_character(first, next);
}

}  // namespace corvel::config::tui
