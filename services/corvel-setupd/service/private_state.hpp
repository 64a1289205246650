// The state files that hold secrets: the TLS key, the session tokens, later the credentials. Each
// write leaves the whole new content in a file that only its owner can read, whatever mode an
// earlier file had, and a symbolic link in its place is refused rather than followed or replaced.
#pragma once

#include <string_view>

#include "corvel-base/file.hpp"

namespace corvel::setupd {

Result<> write_private(const Path& path, std::string_view content);

}  // namespace corvel::setupd
