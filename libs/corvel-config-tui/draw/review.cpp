/*
 * Builds the last page, which shows the draft as it was judged, with nearly all of its content
 * taken from the Derived value and not from the form. It runs from fingerprints through the
 * secrets mode, a summary of the answers, the effect on this machine and the findings to the
 * result or the key for saving. Two parts are conditional: secrets appear only in Genesis mode,
 * and the machine panel only when there is a plan.
 */
#include <algorithm>
#include <map>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-tui/draw/pages.hpp"
#include "corvel-config-tui/draw/text.hpp"
#include "corvel-config-tui/draw/verdict.hpp"
#include "corvel-config-tui/model/machine.hpp"

namespace corvel::config::tui {
namespace {

// Labels are padded to 17 columns to line the values up; a longer label pushes its own value to
// the right.
void row(ContentBuilder& page, std::string_view label, std::string value, Style style = PLAIN) {
  page.push({{fmt::format("  {:<17}", label), GRAY}, {std::move(value), style}});
}

// Draws a frame around the words, with three blanks on each side if the page is wide enough. For
// 30 characters on a page of 60, inner is 36 and slack is 6. On a page of 35, inner is 33 and
// slack is 3, split into 1 on the left and 2 on the right.
void fingerprint_box(ContentBuilder& page, const std::string& words) {
  // The floor of 20 keeps a tiny page width from making the subtraction of the two borders wrap
  // around. Lengths are counted in characters, not bytes, to match columns.
  size_t inner = std::min(std::max<size_t>(page.width(), 20), char_count(words) + 8) - 2;
  // Stops at zero when the words are longer than the inside of the frame.
  size_t slack = saturating_sub(inner, char_count(words));

  page.push({{fmt::format("┌{}┐", repeat("─", inner)), CYAN}});
  page.push({{"│", CYAN},
             {repeat(" ", slack / 2)},
             {words, CYAN.bold()},
             {repeat(" ", slack - slack / 2)},
             {"│", CYAN}});
  page.push({{fmt::format("└{}┘", repeat("─", inner)), CYAN}});
}

void fingerprint_lines(ContentBuilder& page, const Derived& judged) {
  fingerprint_box(page, judged.answers_fingerprint);
  page.note(fmt::format("canonical sha-256 {}", short_hash(judged.answers_hash)));
  if (judged.plan) {
    page.push({{"  gate ", GRAY}, {judged.plan_fingerprint, CYAN.bold()}});
    page.note(fmt::format("plan sha-256 {}", short_hash(judged.plan_hash)));
  }
  page.blank();
}

// A document loaded without a secrets section gets an explanation in place of the field, because
// this form cannot add one.
void secrets_lines(ContentBuilder& page, const InterviewState& state) {
  if (state.secrets_declared) {
    page.select_field(Field::SecretsModeSelect, "Secrets mode", wire_name(state.secrets_mode));
    page.note(
        fmt::format("sealed is not selectable (open question 7); {} is prompted at the gate — "
                    "nothing secret is written into the document.",
                    join(state.secret_fields, ", ")));
  } else {
    page.note(
        "no secrets section — the loaded document had none, and the form has no control to add "
        "one.");
  }
  page.blank();
}

// Networks get a row each, with a dash for a missing CIDR. The rows for the datacenter reference,
// the seats and the nodes are left out altogether when the answers do not have them.
void summary_lines(ContentBuilder& page, const Answers& answers) {
  page.panel("summary", "compact — graphical preview is M2");
  if (answers.datacenter && answers.datacenter->ref) {
    row(page, "rendezvous", text_or(answers.datacenter->ref->rendezvous, "—"));
    row(page, "expected words", text_or(answers.datacenter->ref->fingerprint, "—"));
  }

  for (const auto& [name, network] : answers.definition().networks) {
    auto text = text_or(network.cidr, "—");
    if (network.vlan) text += fmt::format(" · vlan {}", *network.vlan);
    if (network.mtu) text += fmt::format(" · mtu {}", *network.mtu);
    row(page, name, text);
  }

  const auto& policy = answers.definition().control_plane;
  if (policy && policy->seats) row(page, "control plane", fmt::format("{} seats", *policy->seats));
  if (!answers.nodes.empty()) row(page, "nodes", fmt::format("{} declared", answers.nodes.size()));
  page.blank();
}

void declaration_lines(ContentBuilder& page, const NodePlan& node) {
  auto declaration = text_or(node.declaration_id, "—");
  if (node.matched_by) declaration += fmt::format(" · matched by {}", *node.matched_by);
  row(page, "declaration", declaration);

  // What the plan does not know is left out of the row. Unlike the side rail, this also shows the
  // provenance and the full address.
  for (const auto& [role, nic] : node.nics) {
    auto text = nic.link;
    if (nic.mac) text += "  " + *nic.mac;
    if (nic.speed_mbps) text += "  " + speed_display(*nic.speed_mbps);
    if (nic.provenance) text += fmt::format("  ({})", *nic.provenance);
    if (!nic.members.empty()) text += fmt::format("  [{}]", join(nic.members, " + "));
    row(page, fmt::format("nic {}", role), text);
  }
  if (auto storage = storage_line(node.storage)) row(page, "storage", *storage);
}

void impact_lines(ContentBuilder& page, const std::vector<ImpactEntry>& impact) {
  size_t destroyed = 0;
  // The keys are views, so the text behind wire_name must outlive this map. Being a sorted map, it
  // also lists the actions by name and not in the order of the entries.
  std::map<std::string_view, size_t> tally;
  for (const auto& entry : impact) {
    if (!entry.action) continue;
    // Only the chosen side of the conditional is evaluated, so a destroyed entry never creates a
    // key in the tally. Entries without an action are counted in neither.
    ++(entry.action == ImpactAction::Destroyed ? destroyed : tally[wire_name(*entry.action)]);
  }

  auto item = [](const auto& entry) { return fmt::format("{} {}", entry.first, entry.second); };
  if (!tally.empty()) row(page, "impact", join(tally, " · ", item));
  // This row is shown whatever the count, so that "none" is stated outright and not left to be
  // inferred from a missing line.
  if (destroyed == 0) {
    row(page, "destroyed", "none", CYAN.bold());
  } else {
    row(page, "destroyed", std::to_string(destroyed), RED.bold());
  }
}

// Impact is listed even when no declaration matches, since it belongs to the plan and not to the
// node.
void this_machine_lines(ContentBuilder& page, const FactsContext& context, const Plan& plan) {
  page.panel("on this machine",
             fmt::format("{} · {}", context.source, short_hash(context.facts_hash)), BLUE);
  if (plan.node) {
    declaration_lines(page, *plan.node);
  } else {
    page.push({{"  no declaration matches this machine", YELLOW}});
  }
  impact_lines(page, plan.impact);
  page.blank();
}

void findings_lines(ContentBuilder& page, const Derived& judged) {
  page.panel("findings", judged.ready_text(), verdict_style(judged));

  auto all = remarks(judged);
  // Tags are right-aligned in 7 columns so that the messages start in one column. The place goes
  // on a line of its own below.
  for (const auto& [tag, style, message, place] : all) {
    page.push({{fmt::format("  {:>7} ", tag), style}, {message}});
    page.note(place);
  }
  if (all.empty()) page.note("no findings");
  page.blank();
}

void save_lines(ContentBuilder& page, const App& app) {
  // Independent of the branches below, so an error leaves the line under it in view.
  if (app.save_error) page.push({{fmt::format("  ✗ {}", *app.save_error), RED}});

  const Span key{"  Ctrl+S", CYAN.bold()};
  // After a save, the path and the words of that moment replace the key hint. The words are those
  // stored with the save, so they can be compared with the current fingerprint at the top.
  if (app.saved) {
    page.push({{fmt::format("  ✓ wrote {}", app.saved->path), CYAN.bold()}});
    page.note(fmt::format("fingerprint words at save: {}", app.saved->words));
  } else if (app.accept_mode) {
    page.push({key, {" (or Enter) accepts this document for proposal", GRAY}});
  } else {
    page.push({key, {" (or Enter) writes ", GRAY}, {app.out_path().string()}});
  }
}

}  // namespace

void review_lines(ContentBuilder& page, const App& app, const Derived& judged) {
  page.heading("Review",
               "Your draft, judged exactly as the confirm gate will judge the plan: same findings, "
               "same fingerprint. Hand the document to `corveladm setup apply --dry-run` (or the "
               "installer) and the gate shows the same words.");
  fingerprint_lines(page, judged);
  if (app.state.mode == Mode::Genesis) secrets_lines(page, app.state);
  summary_lines(page, judged.answers);
  // Dereferences the facts on the strength of the plan alone, so a plan must never exist without
  // them.
  if (judged.plan) this_machine_lines(page, *app.state.facts, *judged.plan);
  findings_lines(page, judged);
  save_lines(page, app);
}

}  // namespace corvel::config::tui
