// The one layout of the parser's refusals: what is wrong, a tip if there is one, and the usage
// line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-args/node.hpp"
#include "corvel-args/parser.hpp"

namespace corvel::args {

Exit usage_error(const Node& node, std::string_view message, std::string_view tip = {});

/// "a similar `kind` exists: '...'" for the candidate that `typed` most likely meant; empty when
/// none comes close.
std::string near_miss(std::string_view kind, std::string_view typed,
                      const std::vector<std::string>& candidates);

}  // namespace corvel::args
