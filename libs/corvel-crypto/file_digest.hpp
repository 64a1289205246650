// The digest of a file of any size, read in pieces.
#pragma once

#include <string>

#include "corvel-base/file.hpp"

namespace corvel::crypto {

/// In lower-case hexadecimal. A failure names the file.
Result<std::string> sha256_file(const Path& path);

}  // namespace corvel::crypto
