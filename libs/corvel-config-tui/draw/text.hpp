// Making text fit. Lengths are counted in characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvel::config::tui {

/// The terminal's own cursor stays hidden; a text field draws this.
inline constexpr char32_t CURSOR_GLYPH = U'▏';

std::string with_cursor(std::string_view text, size_t cursor);

/// At most `budget` characters (but no fewer than 8), chosen so that the cursor is among them.
std::string window_line(std::string_view text, size_t budget);

/// Lines of at most `width` characters (but no fewer than 16). A word is never split.
std::vector<std::string> wrap(std::string_view text, size_t width);

/// The text, or as much of it as leaves room for an ellipsis.
std::string fit(std::string_view text, size_t most);

/// The first digits of a hash, and an ellipsis.
std::string short_hash(std::string_view hash);

/// The last component of a path, or all of it when it has none.
std::string file_name(std::string_view path);

}  // namespace corvel::config::tui
