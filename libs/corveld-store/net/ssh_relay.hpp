// The per-subnet SSH relay: the durable record of the platform zone that carries SSH access into a
// subnet, and the moves of its lifecycle. The record outlives every zone that realizes it, so the
// relay's identity is as stable as the address the subnet holds out for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

enum class SshRelayState {
  Absent,
  Provisioning,
  Active,
  Reaping,
  Failed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(SshRelayState);

/// How long an ensure or a reap may run before the sweep reverts it.
inline constexpr int64_t SSH_RELAY_TRANSITION_DEADLINE = 600;

/// Whether the lifecycle allows the move; a same-state move is not one of these.
bool ssh_relay_move_allowed(SshRelayState from, SshRelayState to);

struct SshRelay {
  Uuid id;
  Uuid subnet_id;
  Uuid vpc_id;
  Uuid project_id;
  Uuid tenant_id;
  std::optional<Uuid> instance_id;
  SshRelayState state = SshRelayState::Absent;
  uint64_t generation = 0;
  Time last_session_at;
  std::optional<Time> transition_deadline;
  std::optional<Uuid> cleanup_job_id;
  Time created_at;
  Time updated_at;

  /// Moves the relay to `target` if it is still in one of the `expected` states (and at the
  /// expected generation, when one is given) and the lifecycle allows the move; a move into the
  /// state it holds is allowed for every known state. A refusal is a conflict and changes nothing.
  Result<> transition(std::span<const SshRelayState> expected,
                      std::optional<uint64_t> expected_generation, SshRelayState target,
                      std::optional<Uuid> instance, std::optional<Uuid> cleanup_job, Time now);

  /// Whether the relay holds one of its tenant's relay slots: in any state but absent, and
  /// absent while its subnet keeps a relay (`subnet_keeps_relay`) or is gone (none).
  bool holds_slot(std::optional<bool> subnet_keeps_relay) const;

  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
