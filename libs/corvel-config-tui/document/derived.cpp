/*
 * Builds the answers document from the form and puts it through the resolver or validation and the
 * gap checks, so that one Derived value carries the verdicts and the hashes. The mode is derived
 * from the document, not taken from the form, and decides whether a plan is made and whether form
 * gaps are sought. ui_gaps() compares what was typed with what emission kept. this_machine_slot()
 * resolves the form separately to find the profile behind this machine.
 */
#include "corvel-config-tui/document/derived.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-config-core/validate/validate.hpp"
#include "corvel-config-tui/document/emit.hpp"

namespace corvel::config::tui {
namespace {

/// The preserved parts are judged too, as long as the whole still reads.
Answers judged_document(const InterviewState& state) {
  if (!state.preserved.empty()) {
    if (auto whole = answers_from_value(document_value(state))) return std::move(*whole);
  }
  return to_answers(state);
}

std::vector<UiGap> ui_gaps(const InterviewState& state, const DatacenterDefinition& site) {
  std::vector<UiGap> gaps;
  for (const auto& [name, network] : site.networks) {
    if (name == ADMIN_NETWORK || network.cidr) continue;
    gaps.push_back({(network_path(name) / "cidr").to_string(),
                    fmt::format("checked network {} still needs a CIDR", name)});
  }

  // Called where the document lacks a value: if the form still holds text for it, emission could
  // not read that text. A VLAN of "abc" is reported this way, while a blank one is simply not set.
  auto unrecorded = [&](const Pointer& path, auto owner, auto member, std::string_view text) {
    if (trim(text).empty()) return;
    gaps.push_back({path.to_string(), fmt::format("{} {} {} cannot be recorded in the document",
                                                  owner, member, quote(trim(text)))});
  };
  for (NetIndex index : {ADMIN, UNDERLAY, EXTERNAL}) {
    const char* name = NETWORK_NAMES[index];
    const Network* network = site.network(name);
    if (!network) continue;

    const auto& typed = state.net.nets[index];
    if (!network->vlan) unrecorded(network_path(name) / "vlan", name, "vlan", typed.vlan);
    if (!network->mtu) unrecorded(network_path(name) / "mtu", name, "mtu", typed.mtu);
  }
  for (const auto& profile : state.profiles) {
    // Expansion stops at this maximum, so a larger quantity would otherwise lose nodes without a
    // word.
    if (profile.qty_n() <= MAX_PROFILE_NODES) continue;
    unrecorded(nodes_path(), profile.name, "quantity", profile.quantity);
  }
  return gaps;
}

}  // namespace

std::string Derived::ready_text() const {
  if (blocking() > 0) return fmt::format("{} blocking", blocking());
  return ready() ? "install-ready" : "draft";
}

Derived derived(const InterviewState& state) {
  Derived judged{.answers = judged_document(state)};
  const Answers& answers = judged.answers;
  judged.mode = derive_mode(answers).ok();
  judged.answers_fingerprint = answers_fingerprint(answers);
  judged.answers_hash = answers_hash(answers);

  if (judged.mode && state.facts) {
    judged.plan = resolve(answers, state.facts->facts);
    judged.plan_fingerprint = plan_fingerprint(*judged.plan);
    judged.plan_hash = plan_hash(*judged.plan);
  }

  // A plan brings its own findings, so validation runs only when there is none.
  judged.findings = judged.plan ? judged.plan->findings : validate(answers);
  judged.draft_gaps = draft_gaps(answers);
  if (judged.mode == Mode::Genesis) judged.form_gaps = ui_gaps(state, answers.definition());
  judged.install_ready = install_ready(answers);
  return judged;
}

std::optional<Slot> this_machine_slot(const InterviewState& state) {
  if (!state.facts || state.mode != Mode::Genesis) return std::nullopt;

  // The resolver names the matched node only by its declared id. The same answers are therefore
  // expanded again below, and the id leads back to the profile and the position within it. If two
  // nodes share an id, the first one wins.
  auto matched = resolve(to_answers(state), state.facts->facts).node;
  if (!matched) return std::nullopt;
  for (const auto& [node, slot] : expand_nodes_detailed(state)) {
    if (node.id == matched->declaration_id) return slot;
  }
  return std::nullopt;
}

}  // namespace corvel::config::tui
