// Shell completion scripts, made from the command tree. A script stands alone: it never runs the
// program. It completes subcommands, options, enumerated values and, for paths, file names.
#pragma once

#include <string>

#include "corvel-args/command.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cli {

enum class Shell { Bash, Elvish, Fish, PowerShell, Zsh };
CORVEL_DESCRIBED_ENUM(Shell);

std::string completion_script(Shell shell, const args::Command& root);

/// Writes the script to standard output.
Result<> print_completion(Shell shell, const args::Command& root);

}  // namespace corvel::cli
