#include "corveld-store/base/sandbox_state.hpp"

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(SandboxState, MEMBER(Creating, "creating"), MEMBER(Ready, "ready"),
            MEMBER(Stopping, "stopping"), MEMBER(Stopped, "stopped"), MEMBER(Starting, "starting"),
            MEMBER(Resizing, "resizing"), MEMBER(Pausing, "pausing"), MEMBER(Paused, "paused"),
            MEMBER(Resuming, "resuming"), MEMBER(Restoring, "restoring"),
            MEMBER(Reaping, "reaping"), MEMBER(Failed, "failed"),
            MEMBER(Unknown, "unknown").catch_all());

std::string SandboxRefusal::to_string() const {
  using R = SandboxRefusal;
  return std::visit(
      [](const auto& refusal) -> std::string {
        using T = std::decay_t<decltype(refusal)>;
        if constexpr (std::is_same_v<T, R::UnexpectedState>)
          return fmt::format("is {}, not one of the expected states", refusal.current_state);
        else if constexpr (std::is_same_v<T, R::GenerationMoved>)
          return fmt::format("moved to generation {} (expected {})", refusal.actual_generation,
                             refusal.expected_generation);
        else if constexpr (std::is_same_v<T, R::IllegalTransition>)
          return fmt::format("cannot move from {} to {}", refusal.from_state, refusal.to_state);
        else if constexpr (std::is_same_v<T, R::UnrecognizedValue>)
          return "carries a value this version does not recognize";
        else if constexpr (std::is_same_v<T, R::TooManyPorts>)
          return fmt::format("already holds settings for {} ports, the most one sandbox may",
                             refusal.max_ports);
        else if constexpr (std::is_same_v<T, R::SnapshotInFlight>)
          return "is already taking a snapshot";
        else if constexpr (std::is_same_v<T, R::DuplicateSnapshotName>)
          return "already has a snapshot by that name";
        else if constexpr (std::is_same_v<T, R::TooManySnapshots>)
          return fmt::format("already holds {} snapshots", refusal.max_snapshots);
        else if constexpr (std::is_same_v<T, R::NoSuchSnapshot>)
          return "has no such snapshot";
        else
          return "has a restore another process is finishing";
      },
      kind);
}

}  // namespace corvel::store
