/*
 * Paints the box of the open modal over a grid that already holds the screen. Each kind of modal
 * has a function that turns the app's state into a Box, which is plain lines with a title, a
 * border and a wanted width. One routine then fits that box to the screen, centers it and draws
 * it. Nothing here reads keys or changes the app; the boxes only name the keys that apply.
 */
#include "corvel-config-tui/draw/modals.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-tui/draw/text.hpp"

namespace corvel::config::tui {
namespace {

// Keeps a long list from pushing the line with the keys out of the box.
constexpr size_t MOST_PATHS_SHOWN = 12;

struct Box {
  std::string title;
  Style border = YELLOW;
  size_t width = 64;
  Align align = Align::Left;
  std::vector<Line> lines;

  void add(Line line) { lines.push_back(std::move(line)); }

  /// The first few entries, and under their paths the number of the others.
  void add_paths(const std::vector<Line>& entries, size_t path_column) {
    // With 15 entries, 12 are shown and the last line reads "+3 more". The path column is the
    // width of the label before each path, so that this line starts under the paths.
    size_t shown = std::min(entries.size(), MOST_PATHS_SHOWN);
    lines.insert(lines.end(), entries.begin(), entries.begin() + shown);
    if (shown == entries.size()) return;
    add({{repeat(" ", path_column) + fmt::format("+{} more", entries.size() - shown), GRAY}});
  }
};

Box quit_confirmation(const App& app) {
  Box box{.title = " quit? ", .width = 46, .align = Align::Center};
  box.add({{"Leave the interview?", BOLD}});
  box.add({app.saved ? Span{fmt::format("last saved: {}", app.saved->path), CYAN}
                     : Span{"nothing has been saved yet", YELLOW}});
  box.add({{"q/y/Enter quit · Esc/n stay", GRAY}});
  return box;
}

Box load_report(const App::Loaded& loaded) {
  const auto& report = loaded.report;
  Box box{.title = " load report "};
  box.add({{"loaded ", GRAY}, {file_name(loaded.origin), BOLD}});
  box.add({{"  loaded words     ", GRAY}, {text_or(report.loaded_words, "—"), CYAN.bold()}});
  box.add({{"  re-emitted words ", GRAY}, {text_or(report.reemitted_words, "—"), CYAN.bold()}});
  box.add({});

  // Both labels are 10 columns wide, which is the path column passed below. The count covers lost
  // and changed paths together; added ones get a line of their own, since a save does not drop
  // them.
  std::vector<Line> entries;
  for (const auto& path : report.lost) entries.push_back({{"     lost ", RED}, {path}});
  for (const auto& path : report.changed) entries.push_back({{"  changed ", YELLOW}, {path}});
  box.add({{fmt::format("{} path(s) will not survive a save:", entries.size()), YELLOW.bold()}});
  box.add_paths(entries, 10);
  if (size_t added = report.added.size()) {
    box.add(
        {{fmt::format("  (+{} path(s) added by re-emission — derived enrichment)", added), GRAY}});
  }

  box.add({});
  box.add({{"⏎/Esc continue editing · q quit", GRAY}});
  return box;
}

// Needs a loaded document. Accept mode changes the title and wording and leaves out the advice
// about another file; the list of lost paths is the same in both cases.
Box save_confirmation(const App& app) {
  Box box{.title = app.accept_mode ? " lossy proposal " : " destructive save ", .border = RED};
  box.add({{app.accept_mode ? "the successor to " : "saving over ", GRAY},
           {file_name(app.loaded->origin), BOLD},
           {" would drop:", GRAY}});
  box.add({});

  std::vector<Line> entries;
  for (const auto& path : app.loaded->report.lost) entries.push_back({{"   lost ", RED}, {path}});
  box.add_paths(entries, 8);

  box.add({});
  if (!app.accept_mode) box.add({{"restart with --out FILE to save elsewhere instead", GRAY}});
  box.add({{fmt::format("y/⏎ {} anyway · n/Esc cancel", app.save_verb()), YELLOW.bold()}});
  return box;
}

void draw_box(Grid& grid, const Box& box) {
  Rect screen = grid.area();
  // The inset leaves a free column on each side of the box when the screen is narrow, and the 2
  // added to the height is for the borders. On 80 by 24, the quit box with its 3 lines is 46 by 5
  // and starts at column 17, row 9.
  size_t width = std::min(screen.inset(1, 0).width, box.width);
  size_t height = std::min(screen.height, box.lines.size() + 2);
  // Below two columns there is no room for the corners, and the unsigned width - 2 would wrap
  // around to a huge count.
  if (width < 2) return;

  Rect area{(screen.width - width) / 2, (screen.height - height) / 2, width, height};
  // Each cut shrinks the area, so after the four borders what remains is the inside. The title is
  // printed after the rule because it replaces part of it.
  Rect top = area.cut_top(1);
  auto rule = repeat("─", width - 2);
  grid.print(top, Line{{fmt::format("┌{}┐", rule), box.border}});
  grid.print(top.inset(1, 0), Line{{box.title, box.border.bold()}});
  grid.print(area.cut_bottom(1), Line{{fmt::format("└{}┘", rule), box.border}});
  grid.fill(area.cut_left(1), {"│", box.border});
  grid.fill(area.cut_right(1), {"│", box.border});

  // Blank cells first, or the page beneath would show through wherever a line is shorter than the
  // box.
  grid.fill(area, {});
  grid.print(area, box.lines, box.align);
}

}  // namespace

void draw_modal(Grid& grid, const App& app) {
  if (app.modal == Modal::ConfirmQuit) draw_box(grid, quit_confirmation(app));
  // Quitting can be confirmed with no document loaded, so it is handled before this test. The
  // other two boxes read the loaded document.
  if (!app.loaded) return;
  if (app.modal == Modal::ShowLoadReport) draw_box(grid, load_report(*app.loaded));
  if (app.modal == Modal::ConfirmLossySave) draw_box(grid, save_confirmation(app));
}

}  // namespace corvel::config::tui
