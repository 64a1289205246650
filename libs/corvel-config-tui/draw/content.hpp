// The lines of one page, and the widgets that draw each kind of field the same way everywhere.
//
// A widget draws nothing for a field that the registry does not list. So a form names all its
// fields without repeating their conditions, and what is drawn cannot fall out of step with the
// focus.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-tui/app/fields.hpp"
#include "corvel-config-tui/draw/grid.hpp"

namespace corvel::config::tui {

class ContentBuilder {
 public:
  ContentBuilder(const InterviewState& state, size_t width);

  size_t width() const { return width_; }
  bool lists(FieldId id) const;

  /// The title, the explanation and the blank line with which every page opens.
  void heading(std::string title, std::string_view explanation);
  void panel(std::string title, std::string_view subtitle, Style marker = CYAN);
  void note(std::string_view text);
  void why(std::string_view text);
  void push(Line line) { lines_.push_back(std::move(line)); }
  void blank() { push({}); }

  void text_field(FieldId id, std::string_view label, std::string_view unit = "");
  void select_field(FieldId id, std::string_view label, std::string_view choice);
  void toggle_field(FieldId id, bool on, std::string label, std::string_view hint = "");
  void multiline_field(FieldId id, std::string label);

  /// For a widget of a page's own, before its first line. Says whether the field has the focus.
  bool begin_field(FieldId id);

  /// Scrolled just far enough to show the focused field's line and the one after it.
  void render(Grid& grid, Rect area) const;

 private:
  Line labelled(bool has_focus, std::string_view label) const;
  void add_placeholder(Line& line, FieldId id, bool has_focus) const;

  const InterviewState& state_;
  size_t width_;
  std::vector<FieldId> fields_;
  std::vector<Line> lines_;
  size_t focus_line_ = 0;
};

/// What stands before a field: an arrow when it has the focus.
Span focus_marker(bool has_focus);

}  // namespace corvel::config::tui
