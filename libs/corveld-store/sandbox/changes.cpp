/*
 * Applies one requested change to a sandbox row, or refuses it with a reason. apply_sandbox_change
 * makes the checks that hold for every change, then apply_rule picks the rule by the kind of
 * change and edits the row directly or through the snapshot and restore functions. Each rule
 * reports whether the row still needs a new generation and write time, because state transitions
 * stamp their own. A restore is begun, may be leased, and is ended, and each step after the first
 * must name the id of the restore the row holds.
 */
#include "corveld-store/sandbox/changes.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/format.hpp"
#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store {

namespace {

using R = SandboxRefusal;
using C = SandboxChange;

// The pointer leads into the sandbox's own list, so adding or erasing a snapshot may leave it
// dangling.
SandboxSnapshotRecord* find_snapshot(Sandbox& sandbox, const Uuid& id) {
  auto found = std::ranges::find(sandbox.snapshots, id, &SandboxSnapshotRecord::id);
  return found == sandbox.snapshots.end() ? nullptr : &*found;
}

bool any_in_flight(const Sandbox& sandbox, Time now) {
  return std::ranges::any_of(sandbox.snapshots,
                             [&](const auto& snapshot) { return in_flight(snapshot, now); });
}

/// The row's restore record when it has this id.
SandboxRestoreRecord* restore_named(Sandbox& sandbox, const Uuid& restore_id) {
  // Null covers both a row without a restore and one whose restore has another id; callers treat
  // the two alike.
  return sandbox.restore && sandbox.restore->id == restore_id ? &*sandbox.restore : nullptr;
}

/// Whether a change's rule leaves the row's generation and write time to the caller: not when
/// it found the row already as asked, nor when a transition stamped them.
enum class Stamp { Needed, NotNeeded };
using Step = std::expected<Stamp, SandboxRefusal>;

// Turns the plain outcome of a rule into a step: a refusal passes through, and a success carries
// the stamp the caller chose.
Step stamped_by(const SandboxOutcome& outcome, Stamp stamp) {
  if (!outcome) return std::unexpected(outcome.error());
  return stamp;
}

Step create_snapshot(Sandbox& sandbox, const C::CreateSnapshot& change) {
  // The id makes a retry harmless: a second request succeeds without a change, even if the sandbox
  // has since entered a state that would refuse a new snapshot.
  if (find_snapshot(sandbox, change.id)) return Stamp::NotNeeded;
  const bool ready = sandbox.state == SandboxState::Ready;
  // A memory snapshot needs a Ready sandbox; other kinds can also be taken while it is Stopped.
  const bool allowed = change.kind == SandboxSnapshotKind::Memory
                           ? ready
                           : ready || sandbox.state == SandboxState::Stopped;
  if (!allowed) return refuse(R::UnexpectedState{sandbox.state});
  // Measured at the time the new snapshot gives as its creation, not at the time of the write.
  if (any_in_flight(sandbox, change.created_at)) return refuse(R::SnapshotInFlight{});
  // Names are compared with every record in the list, including those marked Deleting, so a name
  // is free again only once its record is removed. The limit below counts the same records.
  if (std::ranges::find(sandbox.snapshots, change.name, &SandboxSnapshotRecord::name) !=
      sandbox.snapshots.end())
    return refuse(R::DuplicateSnapshotName{});
  if (sandbox.snapshots.size() >= MAX_SANDBOX_SNAPSHOTS)
    return refuse(R::TooManySnapshots{MAX_SANDBOX_SNAPSHOTS});
  sandbox.snapshots.push_back({.id = change.id,
                               .name = change.name,
                               .kind = change.kind,
                               .state = SandboxSnapshotState::Creating,
                               .created_at = change.created_at,
                               .origin = change.origin});
  return Stamp::Needed;
}

Step apply_rule(Sandbox& sandbox, std::optional<uint64_t> expected_generation,
                const SandboxChange& change, Time now) {
  return std::visit(
      [&](const auto& kind) -> Step {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, C::SetLabelsAndMetadata>) {
          // A given set replaces the old one whole, with no merging of keys; an absent one is left
          // alone.
          if (kind.labels) sandbox.labels = *kind.labels;
          if (kind.metadata) sandbox.metadata = *kind.metadata;
        } else if constexpr (std::is_same_v<T, C::SetLifecycle>) {
          auto& lifecycle = sandbox.lifecycle;
          lifecycle.ttl_secs = kind.ttl_secs;
          lifecycle.idle_timeout_secs = kind.idle_timeout_secs;
          lifecycle.on_deadline = kind.on_deadline;
          lifecycle.auto_resume = kind.auto_resume;
          // The deadline is counted from the sandbox's creation and not from now, so a new
          // lifetime shorter than the sandbox's age gives a deadline already in the past.
          lifecycle.deadline_at = deadline_after(sandbox.created_at, kind.ttl_secs);
        } else if constexpr (std::is_same_v<T, C::SetDeadline>) {
          // Moves the deadline alone and leaves `ttl_secs` as it was; a later SetLifecycle
          // computes the deadline anew and overwrites this one.
          sandbox.lifecycle.deadline_at = kind.deadline_at;
        } else if constexpr (std::is_same_v<T, C::CreateSnapshot>) {
          return create_snapshot(sandbox, kind);
        } else if constexpr (std::is_same_v<T, C::SetSnapshotState>) {
          auto* snapshot = find_snapshot(sandbox, kind.id);
          if (!snapshot) return refuse(R::NoSuchSnapshot{});
          snapshot->state = kind.state;
          // A change that brings no size keeps the size recorded earlier.
          if (kind.size_bytes) snapshot->size_bytes = kind.size_bytes;
        } else if constexpr (std::is_same_v<T, C::DeleteSnapshot>) {
          return stamped_by(mark_snapshot_deleting(sandbox, kind.id, now), Stamp::Needed);
        } else if constexpr (std::is_same_v<T, C::RemoveSnapshot>) {
          // Removing a snapshot that is already gone counts as success, though the row is still
          // stamped.
          std::erase_if(sandbox.snapshots,
                        [&](const auto& snapshot) { return snapshot.id == kind.id; });
        } else if constexpr (std::is_same_v<T, C::BeginRestore>) {
          const RestoreClaim claim{.id = kind.restore_id,
                                   .snapshot_id = kind.snapshot_id,
                                   .key = kind.key,
                                   .at = kind.at};
          // The expected generation is passed on because the transition inside checks it too. That
          // transition also stamps the row, so no further stamp is asked for.
          return stamped_by(begin_restore(sandbox, expected_generation, claim), Stamp::NotNeeded);
        } else if constexpr (std::is_same_v<T, C::LeaseRestore>) {
          return stamped_by(lease_restore(sandbox, kind.restore_id, kind.until, kind.at),
                            Stamp::Needed);
        } else if constexpr (std::is_same_v<T, C::ReleaseRestoreLease>) {
          auto* restore = restore_named(sandbox, kind.restore_id);
          if (!restore) return refuse(R::UnexpectedState{sandbox.state});
          // The caller must name the lease it holds by its end time. If another has replaced it,
          // the newer lease stays and the row is not touched.
          if (restore->lease_until != kind.lease_until) return Stamp::NotNeeded;
          restore->lease_until.reset();
        } else if constexpr (std::is_same_v<T, C::SetRestoreFailure>) {
          auto* restore = restore_named(sandbox, kind.restore_id);
          if (!restore) return refuse(R::UnexpectedState{sandbox.state});
          restore->failure = kind.failure;
        } else {
          // Takes whatever kind is left, which is the end of a restore. A new kind of change needs
          // its own branch above, or it lands here.
          return stamped_by(
              end_restore(sandbox, kind.restore_id, kind.outcome, kind.to, kind.reason, kind.at),
              Stamp::NotNeeded);
        }
        return Stamp::Needed;
      },
      change.kind);
}

}  // namespace

// Built from the id alone, so the snapshot's `name` field has no part in it.
std::string snapshot_zfs_name(const Uuid& snapshot_id) {
  return fmt::format("sbx-{}", snapshot_id.simple());
}

// The time limit keeps a snapshot stuck in Creating from blocking others for good. The end is
// exclusive: at exactly `created_at` plus the window it no longer counts.
bool in_flight(const SandboxSnapshotRecord& snapshot, Time now) {
  return snapshot.state == SandboxSnapshotState::Creating &&
         now < snapshot.created_at + SANDBOX_SNAPSHOT_IN_FLIGHT;
}

// Checks the sandbox as a whole and not one particular snapshot, so it can be asked before a
// snapshot is chosen. The listed states are those in which the sandbox is on its way to another
// one; states not listed pass.
std::optional<SandboxRefusal> snapshot_delete_refusal(const Sandbox& sandbox, Time now) {
  using enum SandboxState;
  if (sandbox.carries_unknown()) return R{R::UnrecognizedValue{}};
  switch (sandbox.state) {
    case Creating:
    case Stopping:
    case Starting:
    case Pausing:
    case Resuming:
    case Restoring:
    case Reaping:
      return R{R::UnexpectedState{sandbox.state}};
    default:
      break;
  }
  // Only a memory snapshot in flight stands in the way; one of another kind does not block a
  // delete.
  for (const auto& snapshot : sandbox.snapshots)
    if (snapshot.kind == SandboxSnapshotKind::Memory && in_flight(snapshot, now))
      return R{R::SnapshotInFlight{}};
  return std::nullopt;
}

// Only marks the record, which stays in the list until RemoveSnapshot takes it out. Marking it a
// second time succeeds.
SandboxOutcome mark_snapshot_deleting(Sandbox& sandbox, const Uuid& snapshot_id, Time now) {
  if (auto refusal = snapshot_delete_refusal(sandbox, now)) return std::unexpected(*refusal);
  auto* snapshot = find_snapshot(sandbox, snapshot_id);
  if (!snapshot) return refuse(R::NoSuchSnapshot{});
  snapshot->state = SandboxSnapshotState::Deleting;
  return {};
}

// The bound is inclusive: a sandbox stopped at second 100 with a span of 60 seconds counts from
// second 160 on.
bool stopped_past(const Sandbox& sandbox, Duration span, Time now) {
  return sandbox.state == SandboxState::Stopped && sandbox.state_changed_at + span <= now;
}

SandboxOutcome begin_restore(Sandbox& sandbox, std::optional<uint64_t> expected_generation,
                             const RestoreClaim& claim) {
  // A repeated claim with the same id succeeds and changes nothing, even if that restore has
  // already ended.
  if (restore_named(sandbox, claim.id)) return {};
  if (any_in_flight(sandbox, claim.at)) return refuse(R::SnapshotInFlight{});
  // A snapshot marked for deletion counts as gone already, hence the same refusal as for a missing
  // one.
  if (const auto* snapshot = find_snapshot(sandbox, claim.snapshot_id);
      snapshot && snapshot->state == SandboxSnapshotState::Deleting)
    return refuse(R::NoSuchSnapshot{});
  // Must be read before the transition, which overwrites the state; it decides whether the restore
  // record asks for a restart.
  const bool was_running = sandbox.state == SandboxState::Ready;
  constexpr SandboxState FROM[] = {SandboxState::Ready, SandboxState::Stopped};
  // Nothing has been written up to here, so a refused move returns with the earlier restore record
  // still in place.
  if (auto moved =
          apply_sandbox_transition(sandbox, FROM, expected_generation, SandboxState::Restoring,
                                   std::nullopt, std::nullopt, claim.at);
      !moved)
    return moved;
  // Replaces the record of any earlier restore. `seq` is taken after the move, so it holds the
  // generation that the move left on the row.
  sandbox.restore = SandboxRestoreRecord{.id = claim.id,
                                         .seq = sandbox.generation,
                                         .snapshot_id = claim.snapshot_id,
                                         .restart = was_running,
                                         .state = SandboxRestoreState::Restoring,
                                         .started_at = claim.at,
                                         .key = claim.key};
  return {};
}

SandboxOutcome lease_restore(Sandbox& sandbox, const Uuid& restore_id, Time until, Time now) {
  auto* restore = restore_named(sandbox, restore_id);
  if (!restore || sandbox.state != SandboxState::Restoring ||
      restore->state != SandboxRestoreState::Restoring)
    return refuse(R::UnexpectedState{sandbox.state});
  // A lease blocks others only while its end lies ahead: one that runs to second 100 refuses at 99
  // and can be taken over at 100. Who held it is not considered.
  if (restore->lease_until && *restore->lease_until > now) return refuse(R::RestoreInProgress{});
  restore->lease_until = until;
  return {};
}

SandboxOutcome end_restore(Sandbox& sandbox, const Uuid& restore_id, SandboxRestoreState outcome,
                           SandboxState to, std::optional<SandboxStopReason> reason, Time at) {
  if (!restore_named(sandbox, restore_id)) return refuse(R::UnexpectedState{sandbox.state});
  // The first end wins: a repeated call succeeds but changes neither the outcome nor the end time.
  if (sandbox.restore->state != SandboxRestoreState::Restoring) return {};
  constexpr SandboxState FROM[] = {SandboxState::Restoring};
  // No expected generation is given; the matching restore id and the Restoring state guard the
  // move instead.
  if (auto moved =
          apply_sandbox_transition(sandbox, FROM, std::nullopt, to, reason, std::nullopt, at);
      !moved)
    return moved;
  auto& restore = *sandbox.restore;
  // Settles the cause. An outcome other than Failed clears it. If the sandbox itself ends up
  // Failed, the cause becomes DiskUnknown whatever was noted before. Otherwise a cause set earlier
  // by SetRestoreFailure is kept, and Node fills in only where there is none.
  if (outcome != SandboxRestoreState::Failed)
    restore.failure.reset();
  else if (to == SandboxState::Failed)
    restore.failure = SandboxRestoreFailure::DiskUnknown;
  else if (!restore.failure)
    restore.failure = SandboxRestoreFailure::Node;
  restore.state = outcome;
  restore.ended_at = at;
  // An ended restore keeps no lease.
  restore.lease_until.reset();
  return {};
}

// The shared checks run in a fixed order, which decides the refusal when several apply:
// unrecognized values first, then the generation, then the state. A sandbox that is being reaped
// takes no change at all.
SandboxOutcome apply_sandbox_change(Sandbox& sandbox, std::optional<uint64_t> expected_generation,
                                    const SandboxChange& change, Time now) {
  if (sandbox.carries_unknown()) return refuse(R::UnrecognizedValue{});
  if (expected_generation && *expected_generation != sandbox.generation)
    return refuse(R::GenerationMoved{*expected_generation, sandbox.generation});
  if (sandbox.state == SandboxState::Reaping) return refuse(R::UnexpectedState{sandbox.state});

  // Rules check before they write, so a refusal leaves the row as it was.
  auto stamp = apply_rule(sandbox, expected_generation, change, now);
  if (!stamp) return std::unexpected(stamp.error());
  // Skipped when nothing changed or a transition has already stamped the row; stamping again would
  // advance the generation twice for one change.
  if (*stamp == Stamp::Needed) {
    // Stays at the largest value instead of wrapping to 0, where it could match a generation that
    // was handed out long before.
    if (sandbox.generation != std::numeric_limits<uint64_t>::max()) ++sandbox.generation;
    sandbox.updated_at = now;
  }
  return {};
}

}  // namespace corvel::store
