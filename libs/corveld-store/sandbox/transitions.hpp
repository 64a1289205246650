// The sandbox state machine: the one rule that changes a row's state, the heartbeat of a ready
// sandbox, and the saturating arithmetic of lifetime deadlines. Every check runs before the first
// write, so a refused call leaves the row as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/sandbox/refusal.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {

/// +262142-12-31T23:59:59.999999999Z, where lifetime deadlines stop.
Time latest_sandbox_time();

/// Whether the state machine has an edge from one state to another, different one.
bool sandbox_transition_allowed(SandboxState from, SandboxState to);

/// A ready sandbox was used: `last_activity_at` rises to `now` (never falls).
SandboxOutcome apply_sandbox_activity(Sandbox& sandbox, Time now);

/// A creating or ready sandbox's lifetime: `ttl_secs` counted from creation (saturating) and the
/// idle timeout, given or cleared, at `expected_generation` when one is given.
SandboxOutcome apply_sandbox_lifecycle(Sandbox& sandbox,
                                       std::optional<uint64_t> expected_generation,
                                       uint64_t ttl_secs, std::optional<uint64_t> idle_timeout_secs,
                                       Time now);

/// A ready, stopped or paused sandbox's deadline moves out to `deadline`, never in; the
/// generation rises either way.
SandboxOutcome apply_sandbox_deadline_extension(Sandbox& sandbox,
                                                std::optional<uint64_t> expected_generation,
                                                Time deadline, Time now);

/// Moves the row to `to` when it is in one of `from`, at `expected_generation` when one is
/// given, and the table allows the move; a move to the state it is in is always allowed and
/// keeps its deadline. Records the stop reason and the node when given.
SandboxOutcome apply_sandbox_transition(Sandbox& sandbox, std::span<const SandboxState> from,
                                        std::optional<uint64_t> expected_generation,
                                        SandboxState to, std::optional<SandboxStopReason> reason,
                                        std::optional<Uuid> cn_uuid, Time now);

}  // namespace corvel::store
