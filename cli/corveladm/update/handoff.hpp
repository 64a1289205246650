// How a whole-fleet update hands itself over to the corveladm it has just installed: the
// self-update from the run's own channel revision, and the exec in place of the new program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corveladm/release/swap.hpp"

namespace corveladm::fleet_update {

/// Present, with any value, in a process that a fleet update has handed over to.
inline constexpr const char* REEXEC_ENV = "CORVELADM_UPDATE_REEXEC";

/// The path of this process's executable.
Result<Path> running_program();

/// The program's self-update from `channel_url`, verified against the publisher's key alone, into
/// the folder of `exe`, under `guard`.
Result<release::Outcome> self_update_from(release::Guard guard, const std::string& channel_url,
                                          const Path& exe);

/// The arguments the new program runs with: `arguments`, and the run's revision pinned unless
/// they name one already.
std::vector<std::string> reexec_arguments(std::vector<std::string> arguments,
                                          const std::optional<std::string>& revision);

/// Replaces this process with `program`, run with this process's arguments and `REEXEC_ENV` set.
/// Returns only when that fails.
Error reexec_self(const Path& program, const std::optional<std::string>& revision);

}  // namespace corveladm::fleet_update
