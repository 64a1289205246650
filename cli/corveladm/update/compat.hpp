// Whether the agents and the control plane that a fleet update leaves behind still share a fleet
// API version. Pure: it reads, writes and keeps nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corveladm::compat {

/// Fleet API versions, equal only byte for byte; absent when nothing is declared.
using Versions = std::optional<std::vector<std::string>>;

/// One compute node's agent, as the run sees it.
struct NodeAgent {
  std::string node;
  Versions speaks;
  /// The run refreshes this node with the target release's agent.
  bool in_run = false;
};

struct CompatInput {
  const std::vector<NodeAgent>& nodes;
  const Versions& control_plane;
  const Versions& new_control_plane;
  const Versions& target_agent;
  bool replaces_control_plane = false;
};

struct CompatReport {
  std::vector<std::string> incompatible;
  std::vector<std::string> warnings;
  std::optional<std::string> suggestion;
};

CompatReport check(const CompatInput& input);

/// The safer way to run the update, given the nodes that share nothing with the served versions.
std::optional<std::string> suggest(const CompatInput& input,
                                   const std::vector<const NodeAgent*>& mismatched);

}  // namespace corveladm::compat
