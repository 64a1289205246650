// Questions on the operator's terminal. They are asked on /dev/tty, so that a command's input and
// output may be redirected; CORVEL_CLI_NO_TTY makes them act as if there were no terminal.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::cli {

/// True only for "y" or "yes". Without a terminal, a usage error that points to -y.
Result<bool> prompt_yes_no(std::string_view question);

}  // namespace corvel::cli
