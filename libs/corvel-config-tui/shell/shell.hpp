// The only part of the interview that touches a terminal.
#pragma once

#include "corvel-base/result.hpp"
#include "corvel-config-tui/app/app.hpp"

namespace corvel::config::tui::shell {

/// Takes the whole screen, and draws a frame for every key until the application quits. On every
/// way out the terminal is given back as it was found.
Result<> run(App& app);

}  // namespace corvel::config::tui::shell
