// What the file of a command needs: the tree, the context, and the ways to print and to fail.
// docs/adding-a-command.md walks through one.
#pragma once

#include "corvel-args/command.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/table.hpp"
#include "corveladm/context.hpp"

namespace corveladm::commands {

using args::command;
using args::group;
using args::mount;

}  // namespace corveladm::commands
