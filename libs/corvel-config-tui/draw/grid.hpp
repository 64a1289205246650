// The screen as plain data: styled text in a grid of character cells. Drawing fills a grid, the
// shell copies it to the terminal, and tests read it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace corvel::config::tui {

/// Red blocks, yellow needs attention, cyan is what the document or the machine states, and gray is
/// secondary.
enum class Color { Default, Red, Yellow, Blue, Cyan, Gray };

struct Style {
  Color color = Color::Default;
  bool is_bold = false;
  bool is_italic = false;
  bool is_underlined = false;

  constexpr Style bold() const { return {color, true, is_italic, is_underlined}; }
  constexpr Style italic() const { return {color, is_bold, true, is_underlined}; }
  constexpr Style underlined() const { return {color, is_bold, is_italic, true}; }
  bool operator==(const Style&) const = default;
};

inline constexpr Style PLAIN;
inline constexpr Style BOLD = PLAIN.bold();
inline constexpr Style RED{Color::Red};
inline constexpr Style YELLOW{Color::Yellow};
inline constexpr Style BLUE{Color::Blue};
inline constexpr Style CYAN{Color::Cyan};
inline constexpr Style GRAY{Color::Gray};

struct Span {
  std::string text;
  Style style;
};

using Line = std::vector<Span>;

enum class Align { Left, Center, Right };

struct Rect {
  size_t x = 0;
  size_t y = 0;
  size_t width = 0;
  size_t height = 0;

  /// Without that many columns and rows on each side.
  Rect inset(size_t columns, size_t rows) const;

  /// Each of these removes a strip from the rectangle, as much of it as there is, and gives it.
  Rect cut_top(size_t rows);
  Rect cut_bottom(size_t rows);
  Rect cut_left(size_t columns);
  Rect cut_right(size_t columns);
};

struct Cell {
  std::string glyph = " ";  ///< Empty in the right half of a wide character.
  Style style;
};

class Grid {
 public:
  Grid(size_t width, size_t height) : width_(width), height_(height), cells_(width * height) {}

  Rect area() const { return {0, 0, width_, height_}; }
  const Cell& at(size_t x, size_t y) const { return cells_[y * width_ + x]; }

  /// Lines from the top of the area down; what does not fit is cut off. A control character shows
  /// as "?", so no text from a document or a server can steer the terminal.
  void print(Rect area, std::span<const Line> lines, Align align = Align::Left);
  void print(Rect area, const Line& line, Align align = Align::Left);

  void fill(Rect area, const Cell& cell);

  /// The characters alone: a line for each row, without its trailing blanks.
  std::string to_string() const;

 private:
  void put(size_t x, size_t y, Cell cell);

  size_t width_;
  size_t height_;
  std::vector<Cell> cells_;
};

}  // namespace corvel::config::tui
