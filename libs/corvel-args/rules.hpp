// What must hold between the arguments of one command once the whole line has been read.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "corvel-args/node.hpp"
#include "corvel-args/parser.hpp"

namespace corvel::args {

/// One value, or one flag, as it was typed.
struct Given {
  const Definition* argument;
  std::string_view value;
  const Node* level;  // the command after whose word it stood
};

bool was_given(std::span<const Given> given, const Definition& argument);

/// Refuses arguments that exclude each other.
std::optional<Exit> check_conflicts(const Node& node, std::span<const Given> given);

/// Refuses a line that lacks arguments, naming all of them.
std::optional<Exit> check_required(const Node& node, std::span<const Given> given);

}  // namespace corvel::args
