// The agent guide: Markdown for coding agents that assist an operator. Both documents open with the
// tool's own guide text and go on with what the command tree holds, so they cannot fall behind it.
#pragma once

#include <string>
#include <string_view>

#include "corvel-args/command.hpp"

namespace corvel::cli::llms {

/// `llms.txt`: every command, with its required arguments only.
std::string render_index(std::string_view guide, const args::Command& root);

/// `llms-full.txt`: every command with every flag.
std::string render_full(std::string_view guide, const args::Command& root);

}  // namespace corvel::cli::llms
