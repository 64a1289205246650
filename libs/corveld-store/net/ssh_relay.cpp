/*
 * Runs the life of a subnet's SSH relay as a guarded state machine. A caller reads the record and
 * calls `transition` with the states, and if it likes the generation, that it believes are
 * current; on success the object in memory carries the new state, generation, deadline and cleanup
 * job. Nothing here writes to storage, so saving the changed record is left to the caller.
 * `ssh_relay_move_allowed` is the table of moves between different states, and `transition` adds
 * the same-state moves to it.
 */
#include "corveld-store/net/ssh_relay.hpp"

#include <algorithm>
#include <limits>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(SshRelayState, doc("The lifecycle of a subnet's SSH relay."),
            MEMBER(Absent, "absent")
                .doc("No relay zone exists for the subnet. A real state, not a deleted record: "
                     "the record stays."),
            MEMBER(Provisioning, "provisioning")
                .doc("An ensure transition holds the claim: a relay zone is being built."),
            MEMBER(Active, "active").doc("The relay zone is up and its instance id is recorded."),
            MEMBER(Reaping, "reaping")
                .doc("A reap transition holds the claim: the relay zone is being torn down."),
            MEMBER(Failed, "failed")
                .doc("A zone may exist that nothing has confirmed gone. `instance_id` names it, "
                     "and no other relay is built on the subnet until its delete completes. The "
                     "subnet's reserved platform address stays held meanwhile."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(
    SshRelay,
    doc("The durable desired state of one subnet's SSH relay, the anchor of its identity. Only "
        "the deletion of its subnet removes it; a reaped relay goes back to `absent` and keeps "
        "its id."),
    FIELD(id),
    FIELD(subnet_id).doc("The subnet the relay serves; it has at most one relay record."),
    FIELD(vpc_id), FIELD(project_id), FIELD(tenant_id),
    FIELD(instance_id)
        .defaulted()
        .doc("The relay zone's instance, once it exists. Null in `absent`, and in `provisioning` "
             "until the instance record is written; in `failed` the zone whose delete is awaited."),
    FIELD(state),
    FIELD(generation)
        .doc("Grows with every state move and every session heartbeat, so that a teardown can "
             "compare-and-swap against the record it read."),
    FIELD(last_session_at).doc("When a session last used the relay."),
    FIELD(transition_deadline)
        .defaulted()
        .doc("When a running ensure or reap must have finished: stamped 600 seconds ahead on "
             "entry to `provisioning` and `reaping` and kept by a repeated move into the same "
             "state. Missing in one of those states counts as already due."),
    FIELD(cleanup_job_id)
        .defaulted()
        .doc("Only in `failed`: the delete job whose completion confirms that the zone is gone."),
    FIELD(created_at), FIELD(updated_at));

// Provisioning is entered from Absent alone, so a failed relay must first be confirmed gone:
// Failed to Absent, then Absent to Provisioning. Unknown appears neither as a source nor as a
// target.
bool ssh_relay_move_allowed(SshRelayState from, SshRelayState to) {
  using enum SshRelayState;
  switch (from) {
    case Absent:
      return to == Provisioning;
    case Provisioning:
      return to == Absent || to == Active || to == Failed;
    case Active:
      return to == Reaping || to == Failed;
    case Reaping:
      // Active is a legal way out of Reaping, so a teardown can be given up and the relay kept.
      return to == Absent || to == Active || to == Failed;
    case Failed:
      return to == Absent || to == Reaping;
    case Unknown:
      break;
  }
  return false;
}

Result<> SshRelay::transition(std::span<const SshRelayState> expected,
                              std::optional<uint64_t> expected_generation, SshRelayState target,
                              std::optional<Uuid> instance, std::optional<Uuid> cleanup_job,
                              Time now) {
  // An empty `expected` list matches no state and so refuses every move.
  if (std::ranges::find(expected, state) == expected.end()) {
    return conflict("ssh relay {} is {}, not one of the expected states", id, state);
  }
  // A matching state is not enough for a caller that passes a generation. If it read an active
  // relay at generation 7 and a heartbeat has since made it 8, the move is refused although the
  // relay is still active.
  if (expected_generation && *expected_generation != generation) {
    return conflict("ssh relay {} moved to generation {} (expected {})", id, generation,
                    *expected_generation);
  }
  // Same-state moves skip the table, so without this test Unknown to Unknown would pass.
  const bool known = state != SshRelayState::Unknown && target != SshRelayState::Unknown;
  if (!known || (target != state && !ssh_relay_move_allowed(state, target))) {
    return conflict("ssh relay {} cannot move from {} to {}", id, state, target);
  }

  // Must be worked out before `state` is overwritten; afterwards the two are equal and no deadline
  // would ever be stamped.
  const bool entering = target != state;
  state = target;
  // Stays at the maximum, because wrapping to 0 would make the generation fall.
  if (generation != std::numeric_limits<uint64_t>::max()) ++generation;
  updated_at = now;
  // No instance given means keep the recorded one, so a move to Reaping or Failed still names the
  // zone.
  if (instance) instance_id = instance;
  switch (target) {
    case SshRelayState::Provisioning:
    case SshRelayState::Reaping:
      // Only a real entry stamps the deadline, so repeating the move cannot stretch it: entered at
      // second 1000 it is due at 1600, and a repeat at 1300 leaves it at 1600.
      if (entering) transition_deadline = deadline_after(now, SSH_RELAY_TRANSITION_DEADLINE);
      cleanup_job_id.reset();
      break;
    case SshRelayState::Failed:
      transition_deadline.reset();
      // Assigned even when none is given, so a repeated move into Failed must pass the job again
      // to keep it.
      cleanup_job_id = cleanup_job;
      break;
    case SshRelayState::Absent:
      // Comes after the assignment above, so an instance passed along with Absent is dropped as
      // well.
      instance_id.reset();
      [[fallthrough]];
    case SshRelayState::Active:
    // Refused by the checks above; listed so that the switch names every state.
    case SshRelayState::Unknown:
      transition_deadline.reset();
      cleanup_job_id.reset();
      break;
  }
  return {};
}

bool SshRelay::holds_slot(std::optional<bool> subnet_keeps_relay) const {
  // A slot is free only when the relay is absent and the subnet is known not to keep one. With no
  // answer about the subnet, `value_or(true)` counts the slot as held.
  return state != SshRelayState::Absent || subnet_keeps_relay.value_or(true);
}

}  // namespace corvel::store
