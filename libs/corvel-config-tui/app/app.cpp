/*
 * Turns key presses into changes of the App. on_key lets an open modal take the key first; with
 * none open, the key quits, saves or becomes an EditAction that apply carries out on the interview
 * state. Saving goes from save, through a confirmation when parts would be lost, to complete_save.
 * Outcomes are left in the fields quit, accepted, saved and save_error for the caller to read.
 */
#include "corvel-config-tui/app/app.hpp"

#include "corvel-config-tui/app/edit.hpp"
#include "corvel-config-tui/document/derived.hpp"
#include "corvel-config-tui/document/emit.hpp"

namespace corvel::config::tui {
namespace {

using enum EditAction;

// Equal paths match even when no such file exists yet. The error_code overload makes equivalent
// return false instead of throwing when a file is missing, so an origin that is only a label
// simply counts as a different file.
bool is_same_file(const Path& a, const Path& b) {
  std::error_code missing;
  return a == b || std::filesystem::equivalent(a, b, missing);
}

std::optional<EditAction> ctrl_action(const InterviewState& state, Key key) {
  bool on_hardware = state.current_step() == StepKind::Hardware;
  if (key.is('f')) return FillFromFacts;
  if (key.is('u')) return AppendIdentity;
  if (key.is('x')) return RemoveProfile;
  if (key.is('p') && on_hardware) return AddComputeProfile;
  if (key.is('o') && on_hardware) return AddStorageProfile;
  return std::nullopt;
}

// The focus decides what some keys mean: in a text field Left and Right move the caret and a
// character is inserted, while elsewhere they cycle the choice and space, '[' and ']' act as
// commands.
std::optional<EditAction> plain_action(Key key, bool in_text) {
  switch (key.code) {
    case KeyCode::Tab:
    case KeyCode::Down:
      return NextField;
    case KeyCode::BackTab:
    case KeyCode::Up:
      return PrevField;
    case KeyCode::Enter:
    case KeyCode::PageDown:
      return NextStep;
    case KeyCode::Esc:
    case KeyCode::PageUp:
      return PrevStep;
    case KeyCode::Left:
      return in_text ? CursorLeft : CycleBackward;
    case KeyCode::Right:
      return in_text ? CursorRight : CycleForward;
    case KeyCode::Home:
      return CursorHome;
    case KeyCode::End:
      return CursorEnd;
    case KeyCode::Backspace:
      return Backspace;
    case KeyCode::Other:
      return std::nullopt;
    case KeyCode::Character:
      break;
  }

  if (in_text) return Insert;
  if (key.is(' ')) return CycleForward;
  if (key.is('[')) return PrevStep;
  if (key.is(']')) return NextStep;
  return std::nullopt;
}

void on_form_key(App& app, Key key) {
  auto& state = app.state;
  auto id = focused(state);
  bool enter = key == Key{KeyCode::Enter};

  // The order of these branches matters. Esc on the first step and Enter on the review step or in
  // the identities field would otherwise reach plain_action and become step moves; in the
  // identities field Enter has to start a new line instead.
  if (key.is_ctrl('c') || (key == Key{KeyCode::Esc} && state.step == 0)) {
    app.modal = Modal::ConfirmQuit;
  } else if (key.is_ctrl('s') || (enter && state.current_step() == StepKind::Review)) {
    app.save();
  } else if (enter && id && id->field == Field::Identities) {
    apply(state, Insert, '\n');
  } else {
    bool in_text = id && field_text(state, *id);
    auto action = key.ctrl ? ctrl_action(state, key) : plain_action(key, in_text);
    if (action) apply(state, *action, key.character);
  }
}

}  // namespace

App App::from_seed(Seed seed, std::string origin, std::optional<Path> out) {
  seed.state.step = seed.state.steps().size() - 1;
  // Only seed.state is moved from, so the initializers below can still read seed.report. The step
  // is set beforehand, while the state is still in the seed.
  return {.state = std::move(seed.state),
          .out = std::move(out),
          .loaded = Loaded{std::move(origin), seed.report},
          .modal = seed.report.identical ? Modal::None : Modal::ShowLoadReport};
}

// No output path is needed, because in accept mode complete_save returns before it asks for one.
App App::from_seed_for_accept(Seed seed, std::string origin) {
  App app = from_seed(std::move(seed), std::move(origin), std::nullopt);
  app.accept_mode = true;
  return app;
}

void App::on_key(Key key) {
  bool enter = key.code == KeyCode::Enter;
  bool escape = key.code == KeyCode::Esc;
  bool yes = enter || key.is('y');
  bool no = escape || key.is('n');

  switch (modal) {
    case Modal::None:
      on_form_key(*this, key);
      break;
    case Modal::ConfirmQuit:
      if (yes || key.is('q')) quit = true;
      if (no) modal = Modal::None;
      break;
    case Modal::ShowLoadReport:
      if (enter || escape) modal = Modal::None;
      if (key.is('q') || key.is_ctrl('c')) modal = Modal::ConfirmQuit;
      break;
    case Modal::ConfirmLossySave:
      // Either answer closes the question, but only yes saves. Ctrl-C saves nothing and puts the
      // quit question in its place.
      if (yes || no) modal = Modal::None;
      if (yes) complete_save();
      if (key.is_ctrl('c')) modal = Modal::ConfirmQuit;
      break;
  }
}

void App::save() {
  bool lossy = loaded && !loaded->report.lost.empty();
  // Loss matters only where the loaded document itself is replaced. Saving to another file leaves
  // the original whole and needs no question, whereas a proposal asks whenever something was lost.
  if (lossy && (accept_mode || is_same_file(out_path(), loaded->origin))) {
    modal = Modal::ConfirmLossySave;
  } else {
    complete_save();
  }
}

void App::complete_save() {
  if (accept_mode) {
    accepted = quit = true;
    return;
  }

  Path target = out_path();
  // A failed write sets save_error and keeps the record of an earlier successful save; the
  // interview stays open. The next success clears the error.
  if (auto written = write_atomic(target, document_json(state)); !written) {
    save_error = fmt::format("cannot write {}: {}", target, written.error());
    return;
  }
  save_error.reset();
  saved = Saved{target, derived(state).answers_fingerprint};
}

Path App::out_path() const {
  return out.value_or(state.suggested_file_name());
}

}  // namespace corvel::config::tui
