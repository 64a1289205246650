// The state a tenant sees of a load balancer, and the reasons a change to one is refused. The
// store reports a refusal with the load balancer's id (`StoreError::LoadBalancer`).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "corvel-record/described.hpp"

namespace corvel::store {

enum class LoadBalancerState {
  Provisioning,
  Ready,
  Serving,
  Degraded,
  Unavailable,
  Failed,
  Deleting,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(LoadBalancerState);

/// A sentence tail without subject or period: "load balancer <id> " goes before it.
struct LoadBalancerRefusal {
  struct DirectAndFloatingIp {
    bool operator==(const DirectAndFloatingIp&) const = default;
  };
  struct StaleGeneration {
    uint64_t current_generation, expected_generation;
    bool operator==(const StaleGeneration&) const = default;
  };
  struct SpecChanged {
    uint64_t current_spec_generation, expected_spec_generation;
    bool operator==(const SpecChanged&) const = default;
  };
  struct UnexpectedState {
    LoadBalancerState current_state;
    bool operator==(const UnexpectedState&) const = default;
  };
  struct InvalidTransition {
    LoadBalancerState from_state, to_state;
    bool operator==(const InvalidTransition&) const = default;
  };
  struct BeingDeleted {
    bool operator==(const BeingDeleted&) const = default;
  };

  std::variant<DirectAndFloatingIp, StaleGeneration, SpecChanged, UnexpectedState,
               InvalidTransition, BeingDeleted>
      kind;

  std::string to_string() const;
  bool operator==(const LoadBalancerRefusal&) const = default;
};

}  // namespace corvel::store
