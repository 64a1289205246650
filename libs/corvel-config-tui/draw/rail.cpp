/*
 * Fills the narrow column beside the page with a running judgement of the draft. Each section
 * function appends lines to a Rail, and the whole list is printed into the area at the end, where
 * lines below the bottom edge are cut off. Once a mode is chosen the order is fingerprint, loaded
 * document, machine facts, cluster numbers and findings. Before that, placeholders stand in for
 * all of them.
 */
#include "corvel-config-tui/draw/rail.hpp"

#include <cmath>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-tui/draw/text.hpp"
#include "corvel-config-tui/draw/verdict.hpp"
#include "corvel-config-tui/model/machine.hpp"

namespace corvel::config::tui {
namespace {

// Collects the lines together with the width they must fit. Lines added through its methods start
// with one blank column, which callers allow for when they wrap text.
struct Rail {
  size_t width;
  std::vector<Line> lines;

  // Stops at zero, so a very narrow rail does not wrap around to a huge width.
  size_t width_less(size_t columns) const { return saturating_sub(width, columns); }

  void add(std::string_view text, Style style = PLAIN) { add({std::string(text), style}, {}); }
  void add(Span first, Span second) { lines.push_back({{" "}, first, second}); }
  // Takes off one column for the leading blank and one that stays free at the right: a rail of 23
  // columns leaves 21 for the text.
  void add_fitted(std::string_view text, Style style = PLAIN) {
    add(fit(text, width_less(2)), style);
  }
  void blank() { lines.emplace_back(); }
};

void no_mode_section(Rail& rail) {
  rail.add("FINGERPRINT WORDS", GRAY);
  rail.add("—");
  rail.blank();
  rail.add("FINDINGS", GRAY);
  rail.add("choose a mode to begin", GRAY);
}

void fingerprint_section(Rail& rail, const Derived& judged) {
  rail.add("FINGERPRINT WORDS", GRAY);
  rail.add(judged.answers_fingerprint, CYAN.bold());
  rail.add(short_hash(judged.answers_hash), GRAY);
  if (judged.plan) rail.add({"gate ", GRAY}, {judged.plan_fingerprint, CYAN.bold()});
  rail.blank();
}

// The words of the loaded document appear only if the report has them. The verdict comes from the
// report's identical flag, and the number of casualties is used only when that flag is false.
void loaded_section(Rail& rail, const App::Loaded& loaded) {
  const auto& report = loaded.report;
  rail.add("LOADED", GRAY);
  rail.add(file_name(loaded.origin));
  if (report.loaded_words) rail.add(*report.loaded_words, GRAY);

  if (report.identical) {
    rail.add("lossless", CYAN.bold());
  } else {
    auto warning = fmt::format("lossy: {} path(s) will not survive a save", report.casualties());
    for (const auto& piece : wrap(warning, rail.width_less(3))) rail.add(piece, YELLOW);
  }
  rail.blank();
}

// One line per network role, built from whatever the plan knows: address, speed and bond members
// are added only when present. The line is then cut to the rail, so the parts added last are the
// first to go.
void node_plan_lines(Rail& rail, const NodePlan& node) {
  for (const auto& [role, nic] : node.nics) {
    auto text = fmt::format("{} → {}", role, nic.link);
    if (nic.mac) text += " · " + binding_short({.mac = nic.mac});
    if (nic.speed_mbps) text += " · " + speed_display(*nic.speed_mbps);
    if (!nic.members.empty()) text += fmt::format(" · bond {}", join(nic.members, "+"));
    rail.add_fitted(text, CYAN);
  }
  if (auto storage = storage_line(node.storage)) rail.add_fitted(*storage, CYAN);
}

void facts_section(Rail& rail, const FactsContext& context, const std::optional<Plan>& plan) {
  rail.add("FACTS", GRAY);
  rail.add_fitted(context.source);
  rail.add(short_hash(context.facts_hash), GRAY);
  if (auto machine = machine_line(context.facts); !machine.empty()) rail.add_fitted(machine);

  // Three outcomes: a plan with a node shows its details, a plan without one gives the warning,
  // and no plan at all adds neither.
  if (plan && plan->node) node_plan_lines(rail, *plan->node);
  if (plan && !plan->node) rail.add("no declaration matches", YELLOW);
  rail.blank();
}

std::string usable_text(double gb) {
  // Written as a negation so that a value that is not a number also gives the dash, along with
  // zero and negative ones.
  if (!(gb > 0)) return "—";
  // Below 10000 GB one decimal is enough, so 9640 reads "9.6 TB". From there on the decimals are
  // kept as they are, so 16740 reads "16.74 TB".
  if (gb < 10000) return fmt::format("{:.1f} TB", gb / 1000);

  // Rounded to megabytes, or the noise of binary fractions shows as 16.740000000000002.
  return fmt::format("{} TB", plain_decimal(std::round(gb * 1e3) / 1e6));
}

void cluster_section(Rail& rail, const InterviewState& state, const Derived& judged) {
  rail.add({"CLUSTER  ", GRAY},
           {text_or(judged.mode, "invalid"), (judged.mode ? CYAN : RED).bold()});

  auto row = [&](std::string_view key, std::string value) {
    rail.add({fmt::format("{:<8}", key), GRAY}, {std::move(value), BOLD});
  };
  const auto& nodes = judged.answers.nodes;
  const auto& policy = judged.answers.definition().control_plane;
  row("nodes", nodes.empty() ? "—" : std::to_string(nodes.size()));
  row("seats", policy ? text_or(policy->seats, "—") : "—");
  row("usable", usable_text(state.usable_gb_estimate()));
  rail.blank();
}

// Only the first line carries the tag; the rest are indented instead. For a tag of 5 letters the
// indent is 8, so in a rail of 23 columns the message wraps at 14 and the indented lines end at
// column 22.
void rail_finding(Rail& rail, const Remark& remark) {
  size_t indent = remark.tag.size() + 3;
  Span lead{fmt::format(" {} ", remark.tag), remark.style};
  for (auto& piece : wrap(remark.message, rail.width_less(1 + indent))) {
    rail.lines.push_back({lead, {std::move(piece)}});
    lead = {repeat(" ", indent)};
  }
}

void findings_section(Rail& rail, const Derived& judged) {
  rail.add({"FINDINGS  ", GRAY}, {judged.ready_text(), verdict_style(judged)});

  auto all = remarks(judged);
  for (const auto& remark : all) rail_finding(rail, remark);
  if (all.empty()) rail.add("no findings", GRAY);
}

}  // namespace

void draw_side_rail(Grid& grid, Rect area, const App& app, const Derived& judged) {
  // Cutting the rule off first means that the width given to the Rail below no longer includes it.
  grid.fill(area.cut_left(1), {"│", GRAY});

  Rail rail{.width = area.width};
  if (app.state.mode) {
    fingerprint_section(rail, judged);
    if (app.loaded) loaded_section(rail, *app.loaded);
    if (app.state.facts) facts_section(rail, *app.state.facts, judged.plan);
    cluster_section(rail, app.state, judged);
    // The findings have no fixed length, so they go last, where running past the bottom edge
    // cannot push out another section.
    findings_section(rail, judged);
  } else {
    no_mode_section(rail);
  }
  grid.print(area, rail.lines);
}

}  // namespace corvel::config::tui
