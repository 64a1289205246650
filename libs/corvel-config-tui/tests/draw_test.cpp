/*
 * Renders interviews into a grid of cells and checks the text, so no terminal is needed. Tests
 * bring an App to a state by typing or by setting fields, then draw it at a chosen size. Small
 * sizes force scrolling and clipping, while tall ones show a whole step at once.
 */
#include <gmock/gmock.h>

#include "corvel-base/text.hpp"
#include "corvel-config-tui/draw/screen.hpp"
#include "corvel-config-tui/tests/driving.hpp"

namespace corvel::config::tui::test {
namespace {

using enum Field;
using testing::HasSubstr;

std::string screen(const App& app, size_t width = 110, size_t height = 40) {
  return draw(app, width, height).to_string();
}

/// Between them they have every field.
std::vector<App> interviews() {
  std::vector<App> apps = {App{}, loaded_genesis(), fresh(Mode::Join), fresh(Mode::Standalone)};
  // The indices follow the list above. The switches bring out the fields of the two sections, and
  // the facts below give the standalone interview a machine to bind.
  apps[1].state.underlay_enabled = apps[1].state.dorva.enabled = true;
  apps[3].state.facts = example_facts();
  return apps;
}

TEST(Grid, KeepsWideAndControlCharactersInTheirCells) {
  Grid grid(7, 2);
  grid.print(grid.area(), std::vector<Line>{{{"日本語だ"}}, {{"e\u0301\x1b[2J\n"}}});
  // Row 0 has 7 columns, so the fourth wide character no longer fits. Writing ab over columns 1
  // and 2 cuts the first two characters in half, and their other halves, columns 0 and 3, turn
  // blank. In row 1 the accent shares the cell of its e, and control characters show as question
  // marks.
  grid.print({1, 0, 2, 1}, Line{{"ab"}});
  EXPECT_EQ(grid.to_string(), " ab 語\ne\u0301?[2J?\n");
}

TEST(Screen, TheOneInTheGuideIsTrue) {
  App app = App::from_seed_for_accept(*seed_from(json_file("tests/genesis.json")),
                                      "cluster intent revision 3");
  app.state.facts = FactsContext(example_facts().facts, "committed facts snapshot");
  // The guide holds this screen verbatim, so a change to the layout or to the example files needs
  // the guide changed too.
  EXPECT_THAT(*read_file("../../docs/answers-interview.md"), HasSubstr(screen(app, 100, 42)));
}

TEST(Screen, EveryFieldIsDrawnInFocusOrderAndScrolledIntoView) {
  for (App app : interviews()) {
    for (app.state.step = 0; app.state.step < app.state.steps().size(); ++app.state.step) {
      size_t previous = 0;
      for (app.state.focus = 0; app.state.focus < fields(app.state).size(); ++app.state.focus) {
        SCOPED_TRACE(fmt::format("step {}, field {}", app.state.step, app.state.focus));
        auto page = screen(app, 70, 90);
        auto marker = page.find("\n ▸ ");
        ASSERT_NE(marker, page.npos);

        size_t row = lines(page.substr(0, marker)).size();
        // `exchange` stores this row for the next field and hands back the one before, so the
        // marker must move down strictly from field to field.
        EXPECT_GT(row, std::exchange(previous, row));
        if (focused(app.state) == ModeSelect) continue;  // It scrolls to its first option.
        EXPECT_THAT(screen(app, 70, 10), HasSubstr("\n ▸ "));
      }
    }
  }
}

TEST(Screen, TheCursorStaysInView) {
  App app = fresh(Mode::Genesis);
  type_at(app, InfraStart, repeat("x", 70) + "end");
  EXPECT_THAT(screen(app, 80, 12), HasSubstr("xend▏"));
  type_at(app, Identities, repeat("line\r", 20) + "last");
  EXPECT_THAT(screen(app, 80, 12), HasSubstr("last▏"));
}

TEST(Screen, TheHardwareStepShowsThisMachine) {
  App app = loaded_genesis();
  // Typing nothing only moves to the field.
  type_at(app, BindAdmin, "");
  for (auto text : {
           "mlxcx0   02:00:5e:01:00:11  up  25 Gb/s  → aggr0 (enslaved)",
           "disks: 9 × 480–3840 GB · ssd 9 · removable 0",
           "▸ Bind admin        ◂ igb0 · 02:00:5e:01:00:01 · 1 Gb/s ▸",
           "node 1 carries authored bindings: id vault",
           "usable  9.3 TB",
           "⏎ next  [] step  ^F/^U facts",
       }) {
    EXPECT_THAT(screen(app, 110, 70), HasSubstr(text));
  }
}

TEST(Screen, TheLoadReportCountsWhatItCannotList) {
  App app = App::from_seed_for_accept(
      *seed_from(json_file("../../examples/multi-node/answers.json")), "r");
  // The 3 lost and 14 changed paths add up to the 17 in the heading; those without room fall under
  // "+5 more".
  app.loaded->report.lost.assign(3, "/gone");
  app.loaded->report.changed.assign(14, "/other");
  for (auto text :
       {"│17 path(s) will not", "│     lost /gone", "│  changed /other", "│          +5 more"}) {
    EXPECT_THAT(screen(app), HasSubstr(text));
  }

  type(app, "q");
  Grid grid = draw(app, 120, 40);
  // A box of 46 by 5 centred in 120 by 40 starts at (120 - 46) / 2 = 37 and 35 / 2 = 17.
  EXPECT_EQ(grid.at(37, 17).glyph + grid.at(82, 21).glyph, "┌┘");
  EXPECT_EQ(grid.at(39, 17).style, YELLOW.bold());
}

TEST(Screen, FitsAnyWindow) {
  App app = loaded_genesis();
  app.state.name = "東京";
  for (size_t width : {0, 1, 2, 3, 4, 24, 25, 26, 27}) {
    for (size_t height : {0, 1, 2, 3, 4, 5}) {
      app.state.step = (width + height) % app.state.steps().size();
      // Heights 0 to 3 go through four dialog states, and 4 and 5 repeat the first two.
      app.modal = static_cast<Modal>(height % 4);
      EXPECT_EQ(lines(screen(app, width, height)).size(), height);
    }
  }
}

}  // namespace
}  // namespace corvel::config::tui::test
