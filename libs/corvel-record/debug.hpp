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

}  // namespace corvel::record
