// From profiles to the node sections of a genesis document, one for each machine.
#pragma once

#include <optional>
#include <vector>

#include "corvel-config-tui/model/state.hpp"

namespace corvel::config::tui {

/// One node of one profile.
struct Slot {
  size_t profile_index = 0;
  size_t node_index = 0;

  bool operator==(const Slot&) const = default;
};

struct ExpandedNode {
  NodeSection node;
  Slot slot;
};

/// The failure domains are dealt out in turn, across the boundaries of profiles.
std::vector<ExpandedNode> expand_nodes_detailed(const InterviewState& state);
std::vector<NodeSection> expand_nodes(const InterviewState& state);

/// The first NIC whose link is up and, if a speed is given, at least that fast.
NicBinding first_link_up(std::optional<uint64_t> least_gbe = std::nullopt);

}  // namespace corvel::config::tui
