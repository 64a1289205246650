// The form of a value for logs and error messages:
//
//   Rule { id: 7, action: Allow, token: Some("<redacted>"), ports: [80, 443], note: None }
//
// A `Secret` and a member marked `secret()` never show their value.
#pragma once

#include <string>

#include "corvel-record/any_ref.hpp"

namespace corvel::record {

std::string to_debug(AnyRef value);

/// The same, with each member, element or held value on a line of its own, indented by four
/// blanks a level and followed by a comma:
///
///   Rule {
///       id: 7,
///       token: Some(
///           "<redacted>",
///       ),
///   }
std::string to_debug_pretty(AnyRef value);

}  // namespace corvel::record
