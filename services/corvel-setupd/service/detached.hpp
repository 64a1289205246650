// Work that runs on a thread of its own which nobody joins: a request's handler, the install run
// and the console's key reader. Each thread carries a name, which `ps -L` and a debugger show.
#pragma once

#include <functional>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::setupd {

/// Starts `work` on a new thread named `name` (cut to 15 characters) and lets it go. Fails with
/// nothing started when the system gives no thread.
Result<> start_detached(std::string_view name, std::move_only_function<void()> work);

}  // namespace corvel::setupd
