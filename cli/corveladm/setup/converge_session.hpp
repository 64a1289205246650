// How a converge on a headnode reaches its control plane before anybody has signed in there, and
// its refusal to converge a cluster whose committed intent came from other answers.
#pragma once

#include <string>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/handoff.hpp"
#include "corveladm/setup/intent.hpp"  // verify_committed_intent

namespace corveladm::setup {

/// The first of: the local corveld socket (whatever `endpoint` says), the operator's stored
/// session for `endpoint`, and a sign-in at `endpoint` with the root credential that genesis left
/// in `handoff`. The handoff's own endpoint line is not consulted, and the file is only read.
Result<Session> resolve_converge_session(const std::string& endpoint,
                                         const Path& handoff = Path(ROOT_PASSWORD_HANDOFF));

}  // namespace corveladm::setup
