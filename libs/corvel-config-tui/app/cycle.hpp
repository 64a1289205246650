// The choices of every select and toggle, in the order in which the arrow keys offer them.
#pragma once

#include "corvel-config-tui/app/fields.hpp"

namespace corvel::config::tui {

/// Moves a listed field to its next or previous choice, wrapping around. A loaded value that is not
/// among the choices becomes the first. A text field stays as it is.
void cycle(InterviewState& state, FieldId id, bool forward);

}  // namespace corvel::config::tui
