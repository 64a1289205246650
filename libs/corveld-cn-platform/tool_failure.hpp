// The wording shared by the failures of every host tool this library runs.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"

namespace corvel::cn_platform {

/// "failed to spawn PROGRAM: REASON", the reason the operating system's where it gave one.
std::string spawn_failure_text(std::string_view program, const Error& source);

/// "PROGRAM exited with status STATUS: STDERR".
std::string exit_failure_text(std::string_view program, std::string_view exit_status,
                              std::string_view stderr_text);

/// The same for a program named by its path, shown with invalid UTF-8 replaced.
std::string spawn_failure_text(const Path& program, const Error& source);
std::string exit_failure_text(const Path& program, const ExitStatus& exit_status,
                              std::string_view stderr_text);

/// A path as a message shows it, invalid UTF-8 replaced.
std::string shown_path(const Path& program);

}  // namespace corvel::cn_platform
