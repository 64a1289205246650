// From the state of the interview to its answers document. Emission never fails: a text that cannot
// be read as what its member needs is left out, and the live judgement points it out.
#pragma once

#include <string>

#include "corvel-config-tui/model/state.hpp"

namespace corvel::config::tui {

/// What the form itself says, without the preserved parts of a loaded document.
Answers to_answers(const InterviewState& state);

/// The whole document. Where the form has come to write a preserved member, the form wins.
record::Value document_value(const InterviewState& state);

/// The whole document as the text of a file.
std::string document_json(const InterviewState& state);

}  // namespace corvel::config::tui
