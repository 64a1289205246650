/*
 * Changes a sandbox row in memory under the rules of its state machine. Each apply function first
 * refuses rows that carry unrecognized values, then checks the state and, where it takes one, the
 * expected generation, and writes only after the last check. Every accepted call raises the
 * generation, including one that changes nothing else of note, so a caller holding an older number
 * is refused by the functions that compare it. The edge table decides which moves between
 * different states exist, while the transition function adds the side effects on deadlines,
 * readiness and the stop reason.
 */
#include "corveld-store/sandbox/transitions.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace corvel::store {

namespace {

using enum SandboxState;

// Stays at the maximum instead of wrapping to 0, so a generation never falls.
uint64_t bumped(uint64_t generation) {
  return generation == std::numeric_limits<uint64_t>::max() ? generation : generation + 1;
}

// A reason passed with a move to any other state is dropped by apply_sandbox_transition.
bool records_reason(SandboxState to) {
  for (auto state : {Stopping, Stopped, Pausing, Paused, Reaping, Failed})
    if (state == to) return true;
  return false;
}

/// A parked sandbox lives at least `SANDBOX_PARKED_RETENTION` longer.
void extend_for_parking(SandboxLifecycle& lifecycle, Time now) {
  const auto kept = now + SANDBOX_PARKED_RETENTION;
  if (!lifecycle.deadline_at || *lifecycle.deadline_at < kept) lifecycle.deadline_at = kept;
}

}  // namespace

Time latest_sandbox_time() {
  return latest_deadline();
}

// No state lists itself, so asking about a move to the same state gives false;
// apply_sandbox_transition lets those through before it looks here.
bool sandbox_transition_allowed(SandboxState from, SandboxState to) {
  // The list lives as long as the call that looks in it.
  const auto among = [to](std::initializer_list<SandboxState> targets) {
    return std::ranges::find(targets, to) != targets.end();
  };
  switch (from) {
    case Creating:
      return among({Ready, Reaping, Failed});
    case Ready:
      return among({Stopping, Stopped, Pausing, Restoring, Reaping, Failed});
    case Stopping:
      return among({Stopped, Reaping, Failed});
    case Stopped:
      return among({Starting, Resizing, Restoring, Reaping});
    case Starting:
      return among({Ready, Stopped, Reaping});
    case Resizing:
      return among({Stopped, Reaping});
    // Pausing has no direct edge to Reaping: the pause must first settle in one of these four
    // states, each of which can be reaped.
    case Pausing:
      return among({Ready, Stopped, Paused, Failed});
    case Paused:
      return among({Resuming, Reaping});
    case Resuming:
      return among({Ready, Stopped, Paused, Reaping});
    case Restoring:
      return among({Ready, Stopped, Reaping, Failed});
    case Failed:
      return among({Reaping});
    case Reaping:
    case Unknown:
      break;
  }
  return false;
}

// Takes no expected generation, so a heartbeat lands whatever the caller last saw, yet it raises
// the number and so can make another caller's expected generation stale.
SandboxOutcome apply_sandbox_activity(Sandbox& sandbox, Time now) {
  if (sandbox.carries_unknown()) return refuse(SandboxRefusal::UnrecognizedValue{});
  if (sandbox.state != Ready) return refuse(SandboxRefusal::UnexpectedState{sandbox.state});
  sandbox.last_activity_at = std::max(sandbox.last_activity_at, now);
  sandbox.generation = bumped(sandbox.generation);
  sandbox.updated_at = now;
  return {};
}

SandboxOutcome apply_sandbox_lifecycle(Sandbox& sandbox,
                                       std::optional<uint64_t> expected_generation,
                                       uint64_t ttl_secs, std::optional<uint64_t> idle_timeout_secs,
                                       Time now) {
  if (sandbox.carries_unknown()) return refuse(SandboxRefusal::UnrecognizedValue{});
  if (sandbox.state != Creating && sandbox.state != Ready)
    return refuse(SandboxRefusal::UnexpectedState{sandbox.state});
  if (expected_generation && *expected_generation != sandbox.generation)
    return refuse(SandboxRefusal::GenerationMoved{*expected_generation, sandbox.generation});
  sandbox.lifecycle.ttl_secs = ttl_secs;
  sandbox.lifecycle.idle_timeout_secs = idle_timeout_secs;
  // Counts from creation, not from now: for a sandbox made at 10:00, a limit of 3600 seconds set
  // at 10:50 ends at 11:00. Unlike an extension, this can bring the deadline closer.
  sandbox.lifecycle.deadline_at = deadline_after(sandbox.created_at, ttl_secs);
  sandbox.generation = bumped(sandbox.generation);
  sandbox.updated_at = now;
  return {};
}

SandboxOutcome apply_sandbox_deadline_extension(Sandbox& sandbox,
                                                std::optional<uint64_t> expected_generation,
                                                Time deadline, Time now) {
  if (sandbox.carries_unknown()) return refuse(SandboxRefusal::UnrecognizedValue{});
  if (sandbox.state != Ready && sandbox.state != Stopped && sandbox.state != Paused)
    return refuse(SandboxRefusal::UnexpectedState{sandbox.state});
  if (expected_generation && *expected_generation != sandbox.generation)
    return refuse(SandboxRefusal::GenerationMoved{*expected_generation, sandbox.generation});
  auto& at = sandbox.lifecycle.deadline_at;
  // ttl_secs is left alone, so a later apply_sandbox_lifecycle call computes the deadline afresh
  // and replaces the extension.
  if (!at || *at < deadline) at = deadline;
  sandbox.generation = bumped(sandbox.generation);
  sandbox.updated_at = now;
  return {};
}

SandboxOutcome apply_sandbox_transition(Sandbox& sandbox, std::span<const SandboxState> from,
                                        std::optional<uint64_t> expected_generation,
                                        SandboxState to, std::optional<SandboxStopReason> reason,
                                        std::optional<Uuid> cn_uuid, Time now) {
  // Kept as a copy because sandbox.state is overwritten below, while the Stopped case still needs
  // the state the row came from.
  const auto current = sandbox.state;
  if (sandbox.carries_unknown()) return refuse(SandboxRefusal::UnrecognizedValue{});
  // An empty list matches no state, so it refuses every call.
  if (std::ranges::find(from, current) == from.end())
    return refuse(SandboxRefusal::UnexpectedState{current});
  if (expected_generation && *expected_generation != sandbox.generation)
    return refuse(SandboxRefusal::GenerationMoved{*expected_generation, sandbox.generation});
  const bool same = to == current;
  if (to == Unknown || (!same && !sandbox_transition_allowed(current, to)))
    return refuse(SandboxRefusal::IllegalTransition{current, to});

  sandbox.state = to;
  sandbox.generation = bumped(sandbox.generation);
  sandbox.updated_at = now;
  if (cn_uuid) sandbox.cn_uuid = cn_uuid;
  // A move to the same state skips all of this, so repeating a transition can't push out its
  // deadline or reset state_changed_at and ready_at.
  if (!same) {
    sandbox.state_changed_at = now;
    sandbox.transition_deadline =
        is_transient(to) ? std::optional(now + SANDBOX_TRANSITION_DEADLINE) : std::nullopt;
    switch (to) {
      case Starting:
        sandbox.ready_at.reset();
        sandbox.reason.reset();
        break;
      case Ready:
        sandbox.ready_at = now;
        sandbox.last_activity_at = now;
        sandbox.reason.reset();
        break;
      case Resizing:
      case Restoring:
        sandbox.reason.reset();
        break;
      case Stopped:
        // A stop normally grants the parking time, but a restore that ends in Stopped with restart
        // unset keeps the deadline it had. The middle test guards the read of restore, which may
        // be absent.
        if (!(current == Restoring && sandbox.restore && !sandbox.restore->restart))
          extend_for_parking(sandbox.lifecycle, now);
        break;
      case Paused:
        extend_for_parking(sandbox.lifecycle, now);
        break;
      default:
        break;
    }
  }
  // Runs after the switch, and for same-state moves too. When no reason is given, an earlier one
  // survives unless the switch cleared it, so a reason recorded at Stopping is still there at
  // Stopped.
  if (reason && records_reason(to)) sandbox.reason = reason;
  return {};
}

}  // namespace corvel::store
