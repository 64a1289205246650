/*
 * Names the states of a load balancer for records and words the reasons for refusing a change to
 * one. Each reason is a sentence tail chosen by the alternative held in the variant, and any
 * generations or states it mentions come from that alternative.
 */
#include "corveld-store/base/load_balancer_state.hpp"

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// A state name outside this table reads as Unknown, which tells nothing about whether the load
// balancer serves.
CORVEL_ENUM(
    LoadBalancerState,
    MEMBER(Provisioning, "provisioning").doc("Created; a saga is placing the zone."),
    MEMBER(Ready, "ready").doc("Every listener serves the current revision and is reachable."),
    MEMBER(Serving, "serving")
        .doc("Serving, but reachability from outside has not been confirmed."),
    MEMBER(Degraded, "degraded")
        .doc("Serving, with at least one route that has no healthy member."),
    MEMBER(Unavailable, "unavailable").doc("Nothing is serving."),
    MEMBER(Failed, "failed").doc("The last operation failed; `condition` says why."),
    MEMBER(Deleting, "deleting"), MEMBER(Unknown, "unknown").catch_all());

std::string LoadBalancerRefusal::to_string() const {
  using R = LoadBalancerRefusal;
  // StaleGeneration{7, 5} gives "moved to generation 7 (expected 5)". The current value comes
  // first in the struct, and both members have the same type, so swapping them would compile and
  // reverse the message.
  return std::visit(
      [](const auto& refusal) -> std::string {
        using T = std::decay_t<decltype(refusal)>;
        // The last branch reads no member of the refusal, so a new alternative without its own
        // branch would compile and be reported as "is being deleted".
        if constexpr (std::is_same_v<T, R::DirectAndFloatingIp>)
          return "cannot use both a direct external address and a floating IP";
        else if constexpr (std::is_same_v<T, R::StaleGeneration>)
          return fmt::format("moved to generation {} (expected {})", refusal.current_generation,
                             refusal.expected_generation);
        else if constexpr (std::is_same_v<T, R::SpecChanged>)
          return fmt::format("was changed by another update (generation {}, expected {})",
                             refusal.current_spec_generation, refusal.expected_spec_generation);
        else if constexpr (std::is_same_v<T, R::UnexpectedState>)
          return fmt::format("is {}, not one of the expected states", refusal.current_state);
        else if constexpr (std::is_same_v<T, R::InvalidTransition>)
          return fmt::format("cannot move from {} to {}", refusal.from_state, refusal.to_state);
        else
          return "is being deleted";
      },
      kind);
}

}  // namespace corvel::store
