// The snapshots of a sandbox's root disk and its last restore, both kept inside the sandbox row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

enum class SandboxSnapshotKind { Filesystem, Memory, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxSnapshotKind);

enum class SandboxSnapshotOrigin { Manual, Fork, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxSnapshotOrigin);

enum class SandboxSnapshotState { Creating, Ready, Failed, Deleting, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxSnapshotState);

// A record built with only an id and a name is a filesystem snapshot still being created. The
// snapshot limit counts records in this list whatever their state, failed ones included.
struct SandboxSnapshotRecord {
  Uuid id;
  std::string name;  ///< unique within the sandbox, byte for byte
  SandboxSnapshotKind kind = SandboxSnapshotKind::Filesystem;
  SandboxSnapshotState state = SandboxSnapshotState::Creating;
  // Empty until a size is reported. A later state change that gives no size keeps the one already
  // here.
  std::optional<uint64_t> size_bytes;
  Time created_at;
  SandboxSnapshotOrigin origin = SandboxSnapshotOrigin::Unknown;
  CORVEL_DESCRIBED;
};

enum class SandboxRestoreState { Restoring, Restored, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxRestoreState);

enum class SandboxRestoreFailure {
  Node,
  NoRoom,
  Guest,
  StartCommand,
  SnapshotMissing,
  DiskUnknown,
  Unknown
};
CORVEL_DESCRIBED_ENUM(SandboxRestoreFailure);

struct SandboxRestoreRecord {
  Uuid id;
  // The row's generation as the claim leaves it: a claim on a row at 9 stores 10.
  uint64_t seq = 0;
  Uuid snapshot_id;
  // Set by the claim from the row's state: true from ready, false from stopped.
  bool restart = false;
  SandboxRestoreState state = SandboxRestoreState::Restoring;
  Time started_at;
  std::optional<Time> ended_at;
  std::optional<SandboxRestoreFailure> failure;
  std::optional<Uuid> key;
  // The lease is held before this moment and free at it. Empty means no lease.
  std::optional<Time> lease_until;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
