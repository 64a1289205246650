// Every change that the operator makes to the interview is one of these actions. One that does not
// fit the focused field or the current step changes nothing.
#pragma once

#include "corvel-config-tui/app/fields.hpp"

namespace corvel::config::tui {

enum class EditAction {
  NextField,
  PrevField,
  NextStep,
  PrevStep,
  Insert,
  Backspace,
  CursorLeft,
  CursorRight,
  CursorHome,
  CursorEnd,
  CycleForward,
  CycleBackward,
  AddComputeProfile,
  AddStorageProfile,
  RemoveProfile,
  FillFromFacts,
  AppendIdentity,
};

/// `typed` is the character of an `Insert`. When an edit makes fields come or go, the focus stays
/// on the field that was edited.
void apply(InterviewState& state, EditAction action, char32_t typed = 0);

/// False, with nothing changed, when the current step does not list that field.
bool focus_field(InterviewState& state, FieldId id);

}  // namespace corvel::config::tui
