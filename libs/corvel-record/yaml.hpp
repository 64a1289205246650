// Writing YAML that any reader, of version 1.1 or 1.2, reads back as the value's JSON form. The
// exception is an externally tagged alternative with members, whose name is a local tag: `!Ok`.
#pragma once

#include <string>

#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"

namespace corvel::record {

/// One document in block style, without markers, ending in a line break.
Result<std::string> to_yaml(AnyRef value);

}  // namespace corvel::record
