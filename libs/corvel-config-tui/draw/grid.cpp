/*
 * Cuts rectangles into panes and writes styled text into a grid of cells. A line is turned into
 * cells, clipped, aligned, and then stored cell by cell through put(), which keeps wide characters
 * whole. An empty glyph marks the right half of the wide character before it. Areas must lie
 * within the grid, since put() does not test its coordinates.
 */
#include "corvel-config-tui/draw/grid.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::config::tui {
namespace {

/// A combining mark joins the cell before it, and a wide character takes two.
std::vector<Cell> cells_of(const Line& line) {
  std::vector<Cell> cells;
  size_t last_glyph = 0;
  for (const auto& [text, style] : line) {
    for (char32_t c : to_chars(scrub(text))) {
      if (size_t width = display_width(c); width > 0) {
        last_glyph = cells.size();
        // "a漢" becomes three cells: "a", "漢" and an empty one.
        cells.insert(cells.end(), width, {"", style});
      }
      // last_glyph outlives the span, so a mark that opens a span joins the character before it.
      // With no cell yet, the mark is dropped.
      if (!cells.empty()) append_utf8(cells[last_glyph].glyph, c);
    }
  }
  return cells;
}

}  // namespace

Rect Rect::inset(size_t columns, size_t rows) const {
  // An inset that is too large gives a size of 0: width 5 inset by 3 would otherwise wrap around.
  return {x + columns, y + rows, saturating_sub(width, 2 * columns),
          saturating_sub(height, 2 * rows)};
}

Rect Rect::cut_top(size_t rows) {
  Rect strip{x, y, width, std::min(rows, height)};
  y += strip.height;
  height -= strip.height;
  return strip;
}

Rect Rect::cut_bottom(size_t rows) {
  rows = std::min(rows, height);
  // The height shrinks first, so y + height is where the strip begins: 3 rows cut from 10 start at
  // y + 7.
  height -= rows;
  return {x, y + height, width, rows};
}

Rect Rect::cut_left(size_t columns) {
  Rect strip{x, y, std::min(columns, width), height};
  x += strip.width;
  width -= strip.width;
  return strip;
}

Rect Rect::cut_right(size_t columns) {
  columns = std::min(columns, width);
  width -= columns;
  return {x + width, y, columns, height};
}

void Grid::print(Rect area, std::span<const Line> lines, Align align) {
  // The area is a copy, used up row by row; once it is empty, the further lines print nothing.
  for (const auto& line : lines) print(area.cut_top(1), line, align);
}

void Grid::print(Rect area, const Line& line, Align align) {
  if (area.width == 0 || area.height == 0) return;

  auto cells = cells_of(line);
  if (cells.size() > area.width) {
    // In 3 columns "ab漢" would end in half a character. The cell beyond the edge is empty, so the
    // half inside becomes a space.
    if (cells[area.width].glyph.empty()) cells[area.width - 1].glyph = " ";
    cells.resize(area.width);
  }

  size_t x = area.x;
  // Clipping came first, so the subtraction cannot wrap. An odd rest goes to the right: 7 cells in
  // 10 have 1 before and 2 after.
  if (align == Align::Center) x += (area.width - cells.size()) / 2;
  if (align == Align::Right) x += area.width - cells.size();
  for (auto& cell : cells) put(x++, area.y, std::move(cell));
}

void Grid::fill(Rect area, const Cell& cell) {
  for (size_t y = area.y; y < area.y + area.height; ++y) {
    for (size_t x = area.x; x < area.x + area.width; ++x) put(x, y, cell);
  }
}

/// Covering one half of a wide character blanks the other.
void Grid::put(size_t x, size_t y, Cell cell) {
  size_t index = y * width_ + x;
  if (cells_[index].glyph.empty()) cells_[index - 1].glyph = " ";
  // This also serves a wide character written over another: the old right half is a space by the
  // time the new one arrives, which therefore does not blank the new left half.
  if (x + 1 < width_ && cells_[index + 1].glyph.empty()) cells_[index + 1].glyph = " ";
  cells_[index] = std::move(cell);
}

std::string Grid::to_string() const {
  std::string text;
  for (size_t y = 0; y < height_; ++y) {
    std::string row;
    // Right halves add nothing, so a wide character appears once.
    for (size_t x = 0; x < width_; ++x) row += at(x, y).glyph;
    text += fmt::format("{}\n", trim_end(row));
  }
  return text;
}

}  // namespace corvel::config::tui
