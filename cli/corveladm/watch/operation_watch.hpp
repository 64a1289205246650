// For a command whose request has started an operation, and that waits for its end.
#pragma once

#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"

namespace corveladm {

/// Prints each change of the operation's state, without a time limit. Fails if the operation ends
/// badly, and at the first request that fails.
Result<> watch_operation(const Client& client, Uuid id, Clock& clock);

}  // namespace corveladm
