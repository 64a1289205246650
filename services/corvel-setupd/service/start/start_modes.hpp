// The two ways the service starts an install by itself once it serves: approving the install
// media's answers when its unattended file names them, and resuming an approved install after the
// storage restart. Both print on the console and keep serving whatever they find.
#pragma once

#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-setupd/service/context.hpp"

namespace corvel::setupd {

/// Starts the install that `corvel/unattended.json` approves, or prints why not.
void approve_unattended(Ctx& ctx, const Path& unattended);

/// After the restart: marks a finished install complete, or runs the approved one from the
/// answers saved in the state directory. An install that is already applying is left to it.
Result<> resume(Ctx& ctx);

/// Runs the install again from the saved answers, once the machine has its pool: for a resume the
/// state moves from awaiting approval, for a retry from failed. `note` goes into the event log.
Result<> start_saved(Ctx& ctx, std::string_view note, InstallState from);

}  // namespace corvel::setupd
