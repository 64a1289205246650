// The states of a storage node. `{}` prints each as it travels.
#pragma once

#include <string>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::dorva {

/// What an operator has decided for the node.
enum class NodeAdminState { Active, Draining, Decommissioned };
CORVEL_DESCRIBED_ENUM(NodeAdminState);

/// How the node stands.
enum class NodeStatus { Up, Down, Draining, Decommissioned };
CORVEL_DESCRIBED_ENUM(NodeStatus);

/// Why the node's storage is or is not ready.
enum class StorageReadinessCode {
  Ready,
  StoragePathUnavailable,
  CapacityCritical,
  Draining,
  ClockSkew
};
CORVEL_DESCRIBED_ENUM(StorageReadinessCode);

/// What the node can do, by the names that its daemon gives.
struct NodeCapabilities {
  std::vector<std::string> features;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::dorva
