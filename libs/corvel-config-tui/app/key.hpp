// Key presses, and how terminals spell them.
//
// The spellings are read here and not from the terminal's description: when TERM names the wrong
// terminal, a key that the description lacks would arrive as Esc and a few characters, and so leave
// the step and type into a field.
#pragma once

#include <functional>
#include <optional>

namespace corvel::config::tui {

// clang-format off
enum class KeyCode {
  Other, Character, Enter, Esc, Backspace, Tab, BackTab,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
};
// clang-format on

struct Key {
  KeyCode code = KeyCode::Other;
  char32_t character = 0;  ///< With `ctrl`, a letter is in lower case.
  bool ctrl = false;

  bool is(char32_t c) const { return code == KeyCode::Character && character == c; }
  bool is_ctrl(char32_t c) const { return ctrl && is(c); }
  bool operator==(const Key&) const = default;
};

/// The next byte, if one follows at once.
using FollowingByte = std::function<std::optional<char>()>;

/// The key whose spelling begins with `first`. All of the spelling is consumed, known or not.
Key decode_key(char first, const FollowingByte& next);

}  // namespace corvel::config::tui
