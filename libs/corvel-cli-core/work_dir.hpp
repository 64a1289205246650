// Where a run leaves its records.
#pragma once

#include <string_view>

#include "corvel-base/file.hpp"

namespace corvel::cli {

/// Whether this is a directory that the user may write to and search.
bool usable_dir(const Path& path);

/// $XDG_STATE_HOME, or else ~/.local/state.
std::optional<Path> user_state_dir();

/// Makes a directory named for this moment and process: below /var/<tool>/<kind> on a host that has
/// /var/<tool>, and otherwise in the user's state directory. Nothing ever removes it.
Result<Path> work_dir(std::string_view tool, std::string_view kind);

}  // namespace corvel::cli
