// The move of one instance from its compute node to another: the migration record, its state,
// phase and requested action, its progress log, and the request that creates one. At most one
// migration of an instance is active at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/infra/job_results.hpp"

namespace corvel::store {

/// `Running` is read from older records, never entered; any other name reads as `Unknown`.
enum class MigrationState {
  Begin,
  Estimate,
  Sync,
  Paused,
  Switch,
  Aborted,
  Rollback,
  Successful,
  Failed,
  Running,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(MigrationState);

/// Successful, failed, aborted and rolled back; every other state is in flight.
bool is_terminal(MigrationState state);

enum class MigrationPhase { Begin, Sync, Switch, Unknown };
CORVEL_DESCRIBED_ENUM(MigrationPhase);

enum class MigrationAction {
  Begin,
  Estimate,
  Sync,
  Pause,
  Switch,
  Abort,
  Rollback,
  Finalize,
  Unknown
};
CORVEL_DESCRIBED_ENUM(MigrationAction);

struct MigrationRecord {
  Uuid id;
  Uuid instance_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid source_cn;
  std::optional<Uuid> target_cn;
  std::optional<Uuid> saga_id;
  MigrationPhase phase = MigrationPhase::Begin;
  MigrationState state = MigrationState::Begin;
  MigrationAction action_requested = MigrationAction::Begin;
  Time created_at;
  std::optional<Time> started_at;
  std::optional<Time> finished_at;
  std::optional<std::string> error;
  std::vector<Uuid> reserved_nics;
  std::optional<SourceFilesystemDetails> source_filesystem_details;
  /// The `seq` of the newest progress event; 0 while there is none.
  uint64_t last_progress_seq = 0;
  bool disallow_retry = false;
  bool automatic = false;
  bool cold = false;
  std::optional<uint64_t> pause_ms;
  CORVEL_DESCRIBED;
};

struct MigrationProgressEvent {
  uint64_t seq = 0;
  /// Free text, so that a new kind of event needs no change of the wire form.
  std::string type;
  std::optional<MigrationPhase> phase;
  std::optional<MigrationState> state;
  std::optional<double> percentage;
  std::optional<uint64_t> transferred_bytes;
  std::optional<uint64_t> total_bytes;
  std::optional<uint64_t> eta_ms;
  std::optional<std::string> message;
  std::optional<std::string> error;
  Time timestamp;
  CORVEL_DESCRIBED;
};

struct NewMigration {
  Uuid instance_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid source_cn;
  MigrationAction action_requested = MigrationAction::Begin;
  bool automatic = false;
  bool cold = false;
  CORVEL_DESCRIBED;

  /// The record of a migration opened now under `id`: at its beginning, with no target yet.
  MigrationRecord open(const Uuid& id, Time now) const;
};

/// An instance may have one active migration at a time.
Error migration_already_active(const Uuid& instance_id);

}  // namespace corvel::store
