// The states of a sandbox, and the fixed sentences that say why a change to one was refused. The
// store reports a refusal with the sandbox's id (`StoreError::Sandbox`).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "corvel-record/described.hpp"

namespace corvel::store {

enum class SandboxState {
  Creating,
  Ready,
  Stopping,
  Stopped,
  Starting,
  Resizing,
  Pausing,
  Paused,
  Resuming,
  Restoring,
  Reaping,
  Failed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(SandboxState);

/// A sentence tail without subject or period: "sandbox <id> " goes before it.
struct SandboxRefusal {
  struct UnexpectedState {
    SandboxState current_state;
    bool operator==(const UnexpectedState&) const = default;
  };
  struct GenerationMoved {
    uint64_t expected_generation, actual_generation;
    bool operator==(const GenerationMoved&) const = default;
  };
  struct IllegalTransition {
    SandboxState from_state, to_state;
    bool operator==(const IllegalTransition&) const = default;
  };
  struct UnrecognizedValue {
    bool operator==(const UnrecognizedValue&) const = default;
  };
  struct TooManyPorts {
    size_t max_ports;
    bool operator==(const TooManyPorts&) const = default;
  };
  struct SnapshotInFlight {
    bool operator==(const SnapshotInFlight&) const = default;
  };
  struct DuplicateSnapshotName {
    bool operator==(const DuplicateSnapshotName&) const = default;
  };
  struct TooManySnapshots {
    size_t max_snapshots;
    bool operator==(const TooManySnapshots&) const = default;
  };
  struct NoSuchSnapshot {
    bool operator==(const NoSuchSnapshot&) const = default;
  };
  struct RestoreInProgress {
    bool operator==(const RestoreInProgress&) const = default;
  };

  std::variant<UnexpectedState, GenerationMoved, IllegalTransition, UnrecognizedValue, TooManyPorts,
               SnapshotInFlight, DuplicateSnapshotName, TooManySnapshots, NoSuchSnapshot,
               RestoreInProgress>
      kind;

  std::string to_string() const;
  bool operator==(const SandboxRefusal&) const = default;
};

}  // namespace corvel::store
