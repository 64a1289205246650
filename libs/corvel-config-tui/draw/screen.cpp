/*
 * Composes the whole screen into a new Grid from the app's state. The area is cut up from the
 * outside in: header, step rail and footer take a row each, the side rail takes a strip on the
 * right, and the page gets the rest. The draft is judged once per drawing, and the side rail and
 * the review page share that result, so they cannot disagree. A modal goes on last because it
 * covers what is already there.
 */
#include "corvel-config-tui/draw/screen.hpp"

#include <algorithm>

#include "corvel-config-tui/draw/modals.hpp"
#include "corvel-config-tui/draw/pages.hpp"
#include "corvel-config-tui/draw/rail.hpp"

namespace corvel::config::tui {
namespace {

void draw_header(Grid& grid, Rect area, const std::string& name) {
  Line brand{{" CORVEL", BOLD}, {"CLOUD", YELLOW.bold()}, {" · answers interview", GRAY}};
  Span document = name.empty() ? Span{"(unnamed) ", GRAY.italic()} : Span{name + " ", CYAN.bold()};
  grid.print(area, brand);
  grid.print(area, Line{{"document ", GRAY}, document}, Align::Right);
}

Line step_rail(const InterviewState& state) {
  Line line{{" "}};
  // Steps before the current one get a check mark in place of their number, so at index 2 the
  // third entry is the first to show one.
  for (size_t i = 0; i < state.steps().size(); ++i) {
    auto name = step_name(state.steps()[i]);
    if (i < state.step) {
      line.push_back({fmt::format("✓ {}", name), CYAN});
    } else {
      Style style = i == state.step ? CYAN.bold().underlined() : GRAY;
      line.push_back({fmt::format("{} {}", i + 1, name), style});
    }
    line.push_back({"   "});
  }
  return line;
}

void draw_content(Grid& grid, Rect area, const App& app, const Derived& judged) {
  const auto& state = app.state;
  // The page is first collected as content for this width and only then rendered. A new step needs
  // a case below, or its page stays empty.
  ContentBuilder page(state, area.width);
  switch (state.current_step()) {
    case StepKind::Mode:
      mode_lines(page, state);
      break;
    case StepKind::Hardware:
      hardware_lines(page, state);
      break;
    case StepKind::Policy:
      policy_lines(page, state);
      break;
    case StepKind::Network:
      network_lines(page, state);
      break;
    case StepKind::Services:
      services_lines(page, state);
      break;
    case StepKind::Cluster:
      cluster_lines(page);
      break;
    case StepKind::Node:
      node_lines(page, state);
      break;
    case StepKind::Review:
      review_lines(page, app, judged);
      break;
  }
  page.render(grid, area);
}

/// Empty on the steps where the facts have no keys.
std::string_view facts_hint(const InterviewState& state) {
  StepKind step = state.current_step();
  if (!state.facts || (step != StepKind::Hardware && step != StepKind::Node)) return "";
  // The second key appends the machine's identity, so it is offered only where a server UUID is
  // known.
  return step == StepKind::Hardware && state.facts->server_uuid() ? "  ^F/^U facts" : "  ^F fill";
}

std::string key_hints(const App& app) {
  if (app.modal == Modal::ShowLoadReport) return " ⏎/Esc continue editing  q quit";
  if (app.modal == Modal::ConfirmLossySave) {
    return fmt::format(" y/⏎ {} anyway  n/Esc cancel", app.save_verb());
  }

  // The facts keys take the place of the toggle hint, which keeps the row short. On the hardware
  // step with facts and a UUID it reads "cycle  ⏎ next  [] step  ^F/^U facts".
  auto facts = facts_hint(app.state);
  auto enter = app.state.current_step() == StepKind::Review ? app.save_verb() : "next";
  return fmt::format(" Tab move  ←→ cycle{}  ⏎ {}  [] step{}  ^S save  Esc back",
                     facts.empty() ? "  Spc toggle" : "", enter, facts);
}

void draw_footer(Grid& grid, Rect area, const App& app) {
  auto counter = fmt::format("step {}/{} ", app.state.step + 1, app.state.steps().size());
  // The counter is cut off first, so on a narrow screen the hints are shortened and the counter
  // stays. It is plain ASCII, so its size in bytes is its width in columns.
  grid.print(area.cut_right(counter.size()), Line{{counter, GRAY}});
  grid.print(area, Line{{key_hints(app), GRAY}});
}

}  // namespace

Grid draw(const App& app, size_t width, size_t height) {
  Grid grid(width, height);
  Rect area = grid.area();
  Derived judged = derived(app.state);

  draw_header(grid, area.cut_top(1), app.state.name);
  grid.print(area.cut_top(1), step_rail(app.state));
  draw_footer(grid, area.cut_bottom(1), app);
  // A third of the width, held between 24 and 34 columns: 60 columns give 24, 80 give 26 and 120
  // give 34. At 80 the page is left with 54, or 52 after its margins.
  draw_side_rail(grid, area.cut_right(std::clamp<size_t>(width / 3, 24, 34)), app, judged);
  draw_content(grid, area.inset(1, 0), app, judged);
  draw_modal(grid, app);
  return grid;
}

}  // namespace corvel::config::tui
