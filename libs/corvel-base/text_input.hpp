// Input that must be UTF-8, because it goes into JSON or before a person. Other bytes are refused,
// never replaced. As in "corvel-base/file.hpp", the caller says which input and why.
#pragma once

#include <string>

#include "corvel-base/file.hpp"

namespace corvel {

/// The bytes that were read, if they are UTF-8.
Result<std::string> as_text(std::string bytes);

Result<std::string> read_text(const Path& path, size_t limit = LARGEST_INPUT);

/// All of standard input, up to `limit` bytes.
Result<std::string> read_stdin_text(size_t limit = LARGEST_INPUT);

}  // namespace corvel
