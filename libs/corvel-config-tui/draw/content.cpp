/*
 * Collects the lines of a page and prints the part that fits the pane. The field list is taken
 * from the state once, in the constructor; each widget looks itself up there and appends its lines
 * in the order of the calls. The focused widget leaves its place in focus_line_, from which
 * render() works out the scroll. A builder serves one drawing: it refers to the state, which must
 * outlive it, and its list does not follow later changes.
 */
#include "corvel-config-tui/draw/content.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-tui/draw/text.hpp"

namespace corvel::config::tui {
namespace {

constexpr size_t NOTE_INDENT = 2;
constexpr size_t BLOCK_INDENT = 4;
// The marker takes 2 columns, the padded label 17 and the space after it 1.
constexpr size_t VALUE_COLUMN = 20;

Span aside(std::string_view text) {
  // Empty text gives an empty span, so callers add it without a test.
  return {text.empty() ? "" : fmt::format(" — {}", text), GRAY};
}

}  // namespace

Span focus_marker(bool has_focus) {
  // Both forms are two columns wide, so a line does not shift when the focus comes or goes.
  return has_focus ? Span{"▸ ", CYAN.bold()} : Span{"  "};
}

ContentBuilder::ContentBuilder(const InterviewState& state, size_t width)
    : state_(state), width_(width), fields_(fields(state)) {}

bool ContentBuilder::lists(FieldId id) const {
  return std::ranges::find(fields_, id) != fields_.end();
}

void ContentBuilder::heading(std::string title, std::string_view explanation) {
  push({{std::move(title), BOLD}});
  note(explanation);
  blank();
}

void ContentBuilder::panel(std::string title, std::string_view subtitle, Style marker) {
  push({{"● ", marker}, {std::move(title), BOLD}, aside(subtitle)});
}

void ContentBuilder::note(std::string_view text) {
  for (const auto& line : wrap(text, saturating_sub(width_, NOTE_INDENT))) {
    push({{"  " + line, GRAY}});
  }
}

void ContentBuilder::why(std::string_view text) {
  // The bar with its spaces is four columns wide, as BLOCK_INDENT says.
  for (const auto& line : wrap(text, saturating_sub(width_, BLOCK_INDENT))) {
    push({{"  ▎ ", CYAN}, {line, GRAY}});
  }
}

bool ContentBuilder::begin_field(FieldId id) {
  bool has_focus = focused(state_, fields_) == id;
  // This is the index of the line that the caller pushes next, so no other line may come between.
  if (has_focus) focus_line_ = lines_.size();
  return has_focus;
}

Line ContentBuilder::labelled(bool has_focus, std::string_view label) const {
  return {focus_marker(has_focus), {fmt::format("{:<17} ", label), GRAY}};
}

void ContentBuilder::add_placeholder(Line& line, FieldId id, bool has_focus) const {
  if (has_focus) line.push_back({with_cursor("", 0), CYAN});
  line.push_back({placeholder(state_, id), GRAY.italic()});
}

void ContentBuilder::text_field(FieldId id, std::string_view label, std::string_view unit) {
  if (!lists(id)) return;

  bool has_focus = begin_field(id);
  Line line = labelled(has_focus, label);
  const std::string* value = field_text(state_, id);
  if (!value || value->empty()) {
    add_placeholder(line, id, has_focus);
  } else if (has_focus) {
    // A long label pushes the value to the right, and must not push the cursor out of the pane.
    size_t column = std::max(VALUE_COLUMN, char_count(label) + 3);
    // "Infrastructure start" has 20 characters, so the column is 23, and a pane of 80 leaves 57
    // for the value.
    line.push_back(
        {window_line(with_cursor(*value, state_.cursor), saturating_sub(width_, column))});
  } else {
    line.push_back({*value});
  }

  if (!unit.empty()) line.push_back({fmt::format(" {}", unit), GRAY});
  push(std::move(line));
}

void ContentBuilder::select_field(FieldId id, std::string_view label, std::string_view choice) {
  if (!lists(id)) return;

  bool has_focus = begin_field(id);
  Line line = labelled(has_focus, label);
  if (has_focus) {
    line.insert(line.end(), {{"◂ ", CYAN}, {std::string(choice), CYAN.bold()}, {" ▸", CYAN}});
  } else {
    line.push_back({std::string(choice)});
  }
  push(std::move(line));
}

void ContentBuilder::toggle_field(FieldId id, bool on, std::string label, std::string_view hint) {
  if (!lists(id)) return;

  Span box = on ? Span{"[x] ", CYAN.bold()} : Span{"[ ] ", GRAY};
  // begin_field() runs while the argument is built, before push() adds the line, so the index it
  // records is this line's.
  push({focus_marker(begin_field(id)), box, {std::move(label), BOLD}, aside(hint)});
}

void ContentBuilder::multiline_field(FieldId id, std::string label) {
  if (!lists(id)) return;

  bool has_focus = begin_field(id);
  push({focus_marker(has_focus), {std::move(label), GRAY}});

  const Span indent{repeat(" ", BLOCK_INDENT)};
  // The id must name a field that has text, since the pointer is dereferenced at once.
  const std::string& value = *field_text(state_, id);
  if (value.empty()) {
    push({indent});
    add_placeholder(lines_.back(), id, has_focus);
    return;
  }

  auto shown = has_focus ? with_cursor(value, state_.cursor) : value;
  for (auto piece : split(shown, "\n")) {
    // The cursor is drawn first and then searched for, which finds its line without counting
    // offsets. focus_line_ gets the line above, because render() also shows the one after it: the
    // cursor's own.
    if (has_focus && to_chars(piece).contains(CURSOR_GLYPH)) {
      // A long list scrolls with the cursor, so that nobody types below the edge of the pane.
      focus_line_ = lines_.size() - 1;
      push({indent, {window_line(piece, saturating_sub(width_, BLOCK_INDENT))}});
    } else {
      push({indent, {std::string(piece)}});
    }
  }
}

void ContentBuilder::render(Grid& grid, Rect area) const {
  size_t scroll = saturating_sub(focus_line_ + 2, std::max<size_t>(area.height, 2));
  grid.print(area, std::span(lines_).subspan(scroll));
}

}  // namespace corvel::config::tui
