/*
 * Carries out one EditAction on the interview state. apply handles moves and profile removal
 * directly and passes the rest, with the focused field, to edit_at, which cycles a choice, changes
 * profiles or edits text. The focus is an index into fields(state), a list computed anew at each
 * use, so it is clamped or looked up again after changes. The cursor counts characters and goes to
 * the end of the text when the focus moves.
 */
#include "corvel-config-tui/app/edit.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-tui/app/cycle.hpp"
#include "corvel-config-tui/model/machine.hpp"

namespace corvel::config::tui {
namespace {

using enum EditAction;

void caret_to_end(InterviewState& state, std::optional<FieldId> id) {
  const std::string* text = id ? field_text(state, *id) : nullptr;
  state.cursor = text ? char_count(*text) : 0;
}

// Leaves the focus alone when the field is not listed, and does not touch the cursor, so callers
// that need the caret moved do it themselves.
bool move_focus_to(InterviewState& state, FieldId id) {
  auto listed = fields(state);
  auto found = std::ranges::find(listed, id);
  if (found != listed.end()) state.focus = found - listed.begin();
  return found != listed.end();
}

void move_focus(InterviewState& state, bool forward) {
  size_t count = fields(state).size();
  if (count == 0) return;

  // The stored index is clamped first, as the list may have shrunk since it was set. With four
  // fields, forward from 3 gives 4 % 4 = 0 and backward from 0 gives 3.
  state.focus = (std::min(state.focus, count - 1) + (forward ? 1 : count - 1)) % count;
  caret_to_end(state, focused(state));
}

void move_step(InterviewState& state, bool forward) {
  // The first step cannot be left until a mode is chosen. Unlike the focus, steps stop at both
  // ends instead of wrapping.
  bool mode_pending = state.step == 0 && !state.mode;
  bool at_end = forward ? state.step + 1 >= state.steps().size() : state.step == 0;
  if (mode_pending || at_end) return;

  state.step = forward ? state.step + 1 : state.step - 1;
  state.focus = 0;
  caret_to_end(state, focused(state));
}

void remove_profile(InterviewState& state) {
  auto id = focused(state);
  // The last profile stays, since other code here indexes into the list.
  if (!id || !id->is_of_profile() || state.profiles.size() < 2) return;

  state.profiles.erase(state.profiles.begin() + id->index);
  // The index is kept, so the focus lands on whatever field moves up into its place, or on the
  // last one if the list became too short.
  state.focus = std::min(state.focus, fields(state).size() - 1);
  caret_to_end(state, focused(state));
}

void add_profile(InterviewState& state, std::string_view stem, size_t quantity,
                 Eligibility purpose) {
  auto name = fmt::format("{}-{}", stem, state.profiles.size() + 1);
  state.profiles.emplace_back(name, quantity, purpose);
}

// Works from any field on the Node step, elsewhere only from a profile field. On the Node step
// nic_speeds keeps its value and only the disk answers are filled.
void fill_from_facts(InterviewState& state, FieldId id) {
  bool standalone = state.current_step() == StepKind::Node && !state.profiles.empty();
  if (!state.facts || !(standalone || id.is_of_profile())) return;

  auto estimates = FillEstimates::from_facts(state.facts->facts);
  auto& profile = state.profiles[id.index];
  if (!standalone) profile.nic_speeds = estimates.nic_speeds;
  profile.disk_count = estimates.disk_count;
  profile.disk_size_gb = estimates.disk_size_gb;
}

void append_identity(InterviewState& state, FieldId id) {
  auto uuid = state.facts ? state.facts->server_uuid() : std::nullopt;
  if (!uuid || !id.is_of_profile()) return;

  auto& identities = state.profiles[id.index].identities;
  // Keeps one identity on each line: a break is added only after text that does not already end in
  // one, and an empty field gets none.
  if (!identities.empty() && !identities.ends_with('\n')) identities += '\n';
  identities += *uuid;
}

// The text is decoded to characters and encoded again after a change, so a character of several
// bytes is one caret step and is deleted whole. Typing x into "ab" at cursor 1 gives "axb" with
// the cursor at 2.
void edit_text(std::string& text, size_t& cursor, EditAction action, char32_t typed) {
  auto chars = to_chars(text);
  cursor = std::min(cursor, chars.size());
  switch (action) {
    case Insert:
      text = from_chars(chars.insert(cursor++, 1, typed));
      break;
    case Backspace:
      if (cursor > 0) text = from_chars(chars.erase(--cursor, 1));
      break;
    case CursorLeft:
      cursor = saturating_sub<size_t>(cursor, 1);
      break;
    case CursorRight:
      cursor = std::min(cursor + 1, chars.size());
      break;
    case CursorHome:
      cursor = 0;
      break;
    default:
      cursor = chars.size();
      break;
  }
}

void edit_at(InterviewState& state, FieldId id, EditAction action, char32_t typed) {
  switch (action) {
    case CycleForward:
      return cycle(state, id, true);
    case CycleBackward:
      return cycle(state, id, false);
    case AddComputeProfile:
      return add_profile(state, "compute", 2, Eligibility::Compute);
    case AddStorageProfile:
      return add_profile(state, "object", 3, Eligibility::Storage);
    case FillFromFacts:
      fill_from_facts(state, id);
      return caret_to_end(state, id);
    case AppendIdentity:
      append_identity(state, id);
      return caret_to_end(state, id);
    default:
      // On a field without text, inserting and caret moves do nothing.
      if (auto* text = field_text(state, id)) edit_text(*text, state.cursor, action, typed);
  }
}

}  // namespace

void apply(InterviewState& state, EditAction action, char32_t typed) {
  switch (action) {
    case NextField:
      return move_focus(state, true);
    case PrevField:
      return move_focus(state, false);
    case NextStep:
      return move_step(state, true);
    case PrevStep:
      return move_step(state, false);
    case RemoveProfile:
      return remove_profile(state);
    default:
      break;
  }

  if (auto id = focused(state)) {
    edit_at(state, *id, action, typed);
    // An edit can add or remove fields ahead of this one, as a change of mode may, which would
    // leave the old index on another field. Looking the id up again keeps the focus on the field
    // just edited; if it is gone, the index stays as it was.
    move_focus_to(state, *id);
  }
}

// On false both the focus and the cursor are unchanged.
bool focus_field(InterviewState& state, FieldId id) {
  if (!move_focus_to(state, id)) return false;
  caret_to_end(state, id);
  return true;
}

}  // namespace corvel::config::tui
