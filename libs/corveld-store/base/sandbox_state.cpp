/*
 * Maps the sandbox states to their wire names and turns a refusal into the tail of a sentence. The
 * state table is data for the record library; the refusal text is chosen at compile time from the
 * alternative that the variant holds. No transition is decided here: an IllegalTransition arrives
 * with both states already filled in.
 */
#include "corveld-store/base/sandbox_state.hpp"

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// Each member pairs an enumerator with the text it has in JSON, so changing a text changes the
// form of stored data. Unknown is the catch-all member and not a step of the lifecycle.
CORVEL_ENUM(
    SandboxState,
    doc("Lifecycle of a sandbox.\n\n`Creating` covers everything between the create request and "
        "the guest answering. A start of a stopped sandbox goes through `Starting`, which keeps "
        "the filesystem: a start that fails goes back to `Stopped`, never to `Failed`. `Reaping` "
        "is the only way out: the row is removed when the reap completes, so a `Deleted` state "
        "is never stored."),
    MEMBER(Creating, "creating").doc("The guest is being built or started."),
    MEMBER(Ready, "ready").doc("The guest answers and accepts commands."),
    MEMBER(Stopping, "stopping").doc("A stop was requested and the guest is being shut down."),
    MEMBER(Stopped, "stopped")
        .doc("The guest is down; its filesystem is kept and it can be started."),
    MEMBER(Starting, "starting")
        .doc("A stopped guest is booting again with the filesystem it had."),
    MEMBER(Resizing, "resizing").doc("A stopped guest's shape is being changed."),
    MEMBER(Pausing, "pausing").doc("Guest memory and the disk are being saved on the node."),
    MEMBER(Paused, "paused")
        .doc("Memory and the disk are kept and the VMM is gone; a resume continues every process "
             "where it was."),
    MEMBER(Resuming, "resuming").doc("A paused guest's memory is being restored."),
    MEMBER(Restoring, "restoring")
        .doc("The root disk is being put back on one of its snapshots. `Sandbox::restore` says "
             "whether the guest runs afterwards."),
    MEMBER(Reaping, "reaping").doc("Teardown is in progress; nothing may extend the sandbox."),
    MEMBER(Failed, "failed").doc("The guest is unusable; `reason` says why."),
    MEMBER(Unknown, "unknown").catch_all());

// The result has to read on after "sandbox <id> ", so each branch starts with a verb and ends
// without a period. For example, GenerationMoved with expected 4 and actual 6 gives "moved to
// generation 6 (expected 4)"; the actual one comes first, the reverse of the field order.
std::string SandboxRefusal::to_string() const {
  using R = SandboxRefusal;
  // The lambda names std::string as its return type because some branches give a literal and
  // others a formatted string, and std::visit needs one type for all alternatives. The decay
  // strips const and the reference; without it no is_same_v test would match. The last else stands
  // for RestoreInProgress, so a new alternative needs a branch before it, or it would compile and
  // take that sentence.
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
