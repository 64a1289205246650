// Finds the faults of a command tree that the compiler cannot. It declares every command, so it
// belongs in a test and not in a program's start.
#pragma once

#include <string>
#include <vector>

#include "corvel-args/command.hpp"

namespace corvel::args {

/// One line for each fault, naming the command; none for a sound tree.
std::vector<std::string> check_tree(const Command& root);

}  // namespace corvel::args
