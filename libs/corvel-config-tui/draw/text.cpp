/*
 * Fits text to a number of characters by inserting, windowing, wrapping or cutting; the glyph that
 * with_cursor puts in is what window_line looks for.
 */
#include "corvel-config-tui/draw/text.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::config::tui {

std::string with_cursor(std::string_view text, size_t cursor) {
  auto chars = to_chars(text);
  return from_chars(chars.insert(std::min(cursor, chars.size()), 1, CURSOR_GLYPH));
}

std::string window_line(std::string_view text, size_t budget) {
  size_t width = std::max<size_t>(budget, 8);
  auto chars = to_chars(text);
  size_t cursor = chars.find(CURSOR_GLYPH);
  // Once the cursor lies beyond the first window, the window ends on it: with width 8 and the
  // glyph at index 10, it starts at 3 and shows 3 to 10.
  size_t start = cursor == chars.npos ? 0 : saturating_sub(cursor + 1, width);
  return from_chars(chars.substr(start, width));
}

std::vector<std::string> wrap(std::string_view text, size_t width) {
  size_t limit = std::max<size_t>(width, 16);
  std::vector<std::string> wrapped;
  for (auto word : split_whitespace(text)) {
    if (!wrapped.empty() && char_count(wrapped.back()) + 1 + char_count(word) <= limit) {
      wrapped.back() += fmt::format(" {}", word);
    } else {
      // A word longer than the limit comes here too and gets a line to itself, which is then over
      // the limit.
      wrapped.emplace_back(word);
    }
  }
  return wrapped;
}

std::string fit(std::string_view text, size_t most) {
  if (char_count(text) <= most) return std::string(text);
  return fmt::format("{}…", first_chars(text, saturating_sub<size_t>(most, 1)));
}

std::string short_hash(std::string_view hash) {
  return fmt::format("{}…", first_chars(hash, 12));
}

std::string file_name(std::string_view path) {
  auto last = split(trim_end(path, '/'), "/").back();
  // A path of slashes alone trims to nothing and is shown whole.
  return from_utf8_lossy(last.empty() || last == ".." ? path : last);
}

}  // namespace corvel::config::tui
