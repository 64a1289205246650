// Single sign-on at the identity service: the terminal shows a code, and a person approves it in a
// browser on any machine.
#pragma once

#include "corvel-base/clock.hpp"
#include "corveladm/session/config.hpp"

namespace corveladm::commands {

/// Prints what the operator must do, and waits for the decision. Nothing is stored.
Result<Tokens> login_device_flow(const std::string& issuer, Clock& clock);

}  // namespace corveladm::commands
