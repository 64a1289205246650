// The durable record of one sandbox, a tenant's short-lived microVM carried by one instance; its
// stop reasons, its lifecycle, who created it, and the view its tenant sees.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/sandbox_state.hpp"
#include "corveld-store/sandbox/network_policy.hpp"
#include "corveld-store/sandbox/preview.hpp"
#include "corveld-store/sandbox/snapshots.hpp"
#include "corveld-store/sandbox/spec.hpp"

namespace corvel::store {

inline constexpr Duration SANDBOX_TRANSITION_DEADLINE = 600s;
inline constexpr Duration SANDBOX_PARKED_RETENTION = 604800s;
inline constexpr size_t MAX_SANDBOX_SNAPSHOTS = 16;

/// Creating, stopping, starting, resizing, pausing, resuming, restoring and reaping.
bool is_transient(SandboxState state);

/// A closed set, so that no text a guest produced ever becomes one.
enum class SandboxStopReason {
  Ttl,
  Idle,
  TenantRequest,
  InstanceLost,
  CreateTimeout,
  PolicyBreach,
  OutputQuota,
  AgentError,
  NoCompatibleNode,
  RuntimeMismatch,
  BuildFailed,
  TrialExpired,
  GuestExited,
  MemoryLost,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(SandboxStopReason);

enum class SandboxDeadlineAction { Delete, Stop, Pause, Unknown };
CORVEL_DESCRIBED_ENUM(SandboxDeadlineAction);

struct SandboxLifecycle {
  std::optional<uint64_t> ttl_secs;
  std::optional<uint64_t> idle_timeout_secs;
  std::optional<Time> deadline_at;
  SandboxDeadlineAction on_deadline = SandboxDeadlineAction::Delete;
  bool auto_resume = false;
  CORVEL_DESCRIBED;
};

/// `Unknown` is treated as `Operator` everywhere: the account is never shown to the tenant.
enum class CreatorStanding { Member, Operator, Unknown };
CORVEL_DESCRIBED_ENUM(CreatorStanding);

struct SandboxCreator {
  Uuid user_id;
  std::optional<Uuid> api_key_id;
  CreatorStanding standing = CreatorStanding::Member;
  CORVEL_DESCRIBED;
};

enum class SandboxParentKind { Fork };
CORVEL_DESCRIBED_ENUM(SandboxParentKind);

struct SandboxParentRef {
  Uuid sandbox_id;
  SandboxParentKind kind = SandboxParentKind::Fork;
  CORVEL_DESCRIBED;
};

struct SandboxProcessView {
  std::vector<std::string> argv;
  std::vector<std::string> env_keys;
  std::string cwd;
  CORVEL_DESCRIBED;
};

/// A sandbox as its tenant sees it: no environment values, no placement, no bookkeeping.
struct SandboxView {
  Uuid id;
  std::string name;
  Uuid tenant_id;
  Uuid project_id;
  SandboxState state = SandboxState::Creating;
  std::optional<SandboxStopReason> reason;
  SandboxIsolation isolation = SandboxIsolation::Microvm;
  std::string template_;
  std::optional<Uuid> template_build_id;
  SandboxProcessView process;
  SandboxLifecycle lifecycle;
  std::optional<SandboxParentRef> parent;
  Time created_at;
  Time state_changed_at;
  std::optional<Time> ready_at;
  Time last_activity_at;
  CORVEL_DESCRIBED;
};

struct Sandbox {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  std::string name;
  Uuid instance_id;
  std::optional<Uuid> cn_uuid;
  std::optional<Uuid> parent_id;
  SandboxSpec spec;
  SandboxLifecycle lifecycle;
  SandboxState state = SandboxState::Creating;
  std::optional<SandboxStopReason> reason;
  uint64_t generation = 0;
  std::optional<Time> transition_deadline;
  Time created_at;
  Time updated_at;
  Time state_changed_at;
  std::optional<Time> ready_at;
  Time last_activity_at;
  SandboxPreviewState preview;
  SandboxEgressDomains egress_domains;
  std::map<std::string, std::string> labels;
  std::map<std::string, std::string> metadata;
  std::optional<Uuid> parent_snapshot_id;
  std::vector<SandboxSnapshotRecord> snapshots;
  std::optional<SandboxRestoreRecord> restore;
  std::optional<SandboxCreator> created_by;
  CORVEL_DESCRIBED;

  /// Whether the row holds a value this version cannot name (in its state, stop reason,
  /// isolation or restore record), which every rule refuses to write back.
  bool carries_unknown() const;

  SandboxView tenant_view() const;
};

}  // namespace corvel::store
