// The changes to a sandbox row other than its state machine: labels and metadata, lifecycle
// limits and deadline, snapshots, and the steps of a restore. A repeated request that the row
// already reflects succeeds without a write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/sandbox/refusal.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {

/// How long a `creating` snapshot blocks other snapshots, restores and memory-snapshot deletes.
inline constexpr Duration SANDBOX_SNAPSHOT_IN_FLIGHT = 600s;

/// "sbx-" and the 32 hexadecimal digits of the id: the snapshot's name on the node.
std::string snapshot_zfs_name(const Uuid& snapshot_id);
inline std::string zfs_name(const SandboxSnapshotRecord& snapshot) {
  return snapshot_zfs_name(snapshot.id);
}

/// Still being taken: `creating` and younger than `SANDBOX_SNAPSHOT_IN_FLIGHT`.
bool in_flight(const SandboxSnapshotRecord& snapshot, Time now);

/// Why no snapshot of the row may be deleted now, if anything forbids it.
std::optional<SandboxRefusal> snapshot_delete_refusal(const Sandbox& sandbox, Time now);

SandboxOutcome mark_snapshot_deleting(Sandbox& sandbox, const Uuid& snapshot_id, Time now);

/// Stopped, and so for at least `span`.
bool stopped_past(const Sandbox& sandbox, Duration span, Time now);

struct RestoreClaim {
  Uuid id;
  Uuid snapshot_id;
  std::optional<Uuid> key;
  Time at;
};

/// Claims a restore from `ready` or `stopped`; a claim the row already holds succeeds unchanged.
SandboxOutcome begin_restore(Sandbox& sandbox, std::optional<uint64_t> expected_generation,
                             const RestoreClaim& claim);

SandboxOutcome lease_restore(Sandbox& sandbox, const Uuid& restore_id, Time until, Time now);

/// Ends the restore and moves the row out of `restoring`; a restore already ended is left be.
SandboxOutcome end_restore(Sandbox& sandbox, const Uuid& restore_id, SandboxRestoreState outcome,
                           SandboxState to, std::optional<SandboxStopReason> reason, Time at);

struct SandboxChange {
  struct SetLabelsAndMetadata {
    std::optional<std::map<std::string, std::string>> labels;
    std::optional<std::map<std::string, std::string>> metadata;
  };
  struct SetLifecycle {
    uint64_t ttl_secs = 0;
    std::optional<uint64_t> idle_timeout_secs;
    SandboxDeadlineAction on_deadline = SandboxDeadlineAction::Delete;
    bool auto_resume = false;
  };
  struct SetDeadline {
    std::optional<Time> deadline_at;
  };
  struct CreateSnapshot {
    Uuid id;
    std::string name;
    SandboxSnapshotKind kind = SandboxSnapshotKind::Filesystem;
    SandboxSnapshotOrigin origin = SandboxSnapshotOrigin::Manual;
    Time created_at;
  };
  struct SetSnapshotState {
    Uuid id;
    SandboxSnapshotState state = SandboxSnapshotState::Ready;
    std::optional<uint64_t> size_bytes;
  };
  struct DeleteSnapshot {
    Uuid id;
  };
  struct RemoveSnapshot {
    Uuid id;
  };
  struct BeginRestore {
    Uuid restore_id;
    Uuid snapshot_id;
    std::optional<Uuid> key;
    Time at;
  };
  struct LeaseRestore {
    Uuid restore_id;
    Time until;
    Time at;
  };
  /// Only the holder that names the lease's exact end releases it.
  struct ReleaseRestoreLease {
    Uuid restore_id;
    Time lease_until;
  };
  struct SetRestoreFailure {
    Uuid restore_id;
    SandboxRestoreFailure failure = SandboxRestoreFailure::Node;
  };
  struct EndRestore {
    Uuid restore_id;
    SandboxRestoreState outcome = SandboxRestoreState::Restored;
    SandboxState to = SandboxState::Ready;
    std::optional<SandboxStopReason> reason;
    Time at;
  };

  std::variant<SetLabelsAndMetadata, SetLifecycle, SetDeadline, CreateSnapshot, SetSnapshotState,
               DeleteSnapshot, RemoveSnapshot, BeginRestore, LeaseRestore, ReleaseRestoreLease,
               SetRestoreFailure, EndRestore>
      kind;
};

/// Applies the change at `now` and raises `generation`, unless the row carries a value this
/// version cannot name, the generation moved, the sandbox is being reaped, or the change's own
/// rule refuses.
SandboxOutcome apply_sandbox_change(Sandbox& sandbox, std::optional<uint64_t> expected_generation,
                                    const SandboxChange& change, Time now);

}  // namespace corvel::store
