// The way back from node sections to profiles: neighbours numbered name-1, name-2, ... that are
// alike in all that a profile says become one profile. Any other section is a profile of its own.
#pragma once

#include <span>
#include <vector>

#include "corvel-config-tui/model/profile.hpp"

namespace corvel::config::tui {

std::vector<Profile> profiles_from_nodes(std::span<const NodeSection> nodes);

}  // namespace corvel::config::tui
