// Changes to a sandbox row: the gate before every change, snapshots, the restore steps, and the
// repeats that succeed without a write.
#include "corveld-store/sandbox/changes.hpp"

#include <gtest/gtest.h>

#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store {
namespace {

using enum SandboxState;
using C = SandboxChange;

// The two moments are an hour apart, well beyond the 600 seconds a snapshot counts as in flight,
// so a snapshot from the first is no longer in flight at the second.
const Time T0 = *Time::parse("2026-03-01T10:00:00Z");
const Time NOW = T0 + 1h;

// Starts at generation 9, so one write shows as 10 and a repeat without a write stays put. Every
// timestamp is the earlier moment, which makes an update to the later one visible.
Sandbox row_in(SandboxState state, uint64_t generation = 9) {
  Sandbox row{.name = "a", .state = state, .generation = generation};
  row.created_at = row.updated_at = row.state_changed_at = row.last_activity_at = T0;
  return row;
}

// Turns success and failure into one string, so a comparison also shows the message when a change
// that should pass is refused.
std::string text(const SandboxOutcome& outcome) {
  return outcome ? "ok" : outcome.error().to_string();
}

// Runs a change at the fixed later moment. Leaving out the generation means the change is not
// pinned to one.
template <class Kind>
SandboxOutcome apply(Sandbox& row, Kind kind, std::optional<uint64_t> generation = {}) {
  return apply_sandbox_change(row, generation, SandboxChange{std::move(kind)}, NOW);
}

// Each call draws a new id, so two calls are two requests. A test that wants a repeat has to copy
// the first change.
C::CreateSnapshot snapshot(std::string name, Time at = NOW,
                           SandboxSnapshotKind kind = SandboxSnapshotKind::Filesystem) {
  return {.id = Uuid::random(), .name = std::move(name), .kind = kind, .created_at = at};
}

TEST(SandboxChanges, GateComesFirst) {
  auto reaping = row_in(Reaping);
  // The row is in the wrong state and the pinned generation is wrong too; the generation is what
  // gets reported.
  EXPECT_EQ(text(apply(reaping, C::RemoveSnapshot{}, 7)), "moved to generation 9 (expected 7)");
  EXPECT_EQ(text(apply(reaping, C::RemoveSnapshot{})),
            "is reaping, not one of the expected states");
  EXPECT_EQ(text(apply(reaping, C::EndRestore{})), "is reaping, not one of the expected states");
  auto odd = row_in(Ready);
  odd.reason = SandboxStopReason::Unknown;
  // An unrecognized value is reported even ahead of the wrong generation 7, so it is the first
  // thing the gate looks at.
  EXPECT_EQ(text(apply(odd, C::SetDeadline{}, 7)),
            "carries a value this version does not recognize");

  auto row = row_in(Ready);
  // The row holds no such snapshot, yet removing it succeeds and still counts as a write.
  ASSERT_TRUE(apply(row, C::RemoveSnapshot{.id = Uuid::random()}, 9));
  EXPECT_EQ(row.generation, 10u);
  EXPECT_EQ(row.updated_at, NOW);
  // At the largest value the generation stays where it is instead of wrapping to zero, and the
  // change itself still goes through.
  row.generation = std::numeric_limits<uint64_t>::max();
  ASSERT_TRUE(apply(row, C::SetLabelsAndMetadata{.labels = {{{"a", "b"}}}}));
  EXPECT_EQ(row.generation, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(row.labels.at("a"), "b");
}

TEST(SandboxChanges, LifecycleCountsFromCreation) {
  auto row = row_in(Ready);
  ASSERT_TRUE(apply(row, C::SetLifecycle{.ttl_secs = 3600, .auto_resume = true}));
  // 3600 seconds from creation. Counted from the time of the change, it would be two hours after
  // creation.
  EXPECT_EQ(row.lifecycle.deadline_at, T0 + 1h);
  EXPECT_TRUE(row.lifecycle.auto_resume);
  // A lifetime too long to add to the creation time is clamped to the latest storable moment and
  // does not overflow.
  ASSERT_TRUE(apply(row, C::SetLifecycle{.ttl_secs = std::numeric_limits<uint64_t>::max()}));
  EXPECT_EQ(row.lifecycle.deadline_at, latest_sandbox_time());
  ASSERT_TRUE(apply(row, C::SetDeadline{.deadline_at = NOW}));
  EXPECT_EQ(row.lifecycle.deadline_at, NOW);
}

TEST(SandboxSnapshots, TakingThem) {
  auto row = row_in(Stopped);
  const auto first = snapshot("one", T0);
  ASSERT_TRUE(apply(row, first));
  EXPECT_EQ(row.snapshots.back().state, SandboxSnapshotState::Creating);
  EXPECT_EQ(row.generation, 10u);

  // The same id again: nothing moves, whatever else the request says.
  auto repeat = first;
  repeat.name = "other";
  ASSERT_TRUE(apply(row, repeat));
  EXPECT_EQ(row.generation, 10u);
  EXPECT_EQ(row.snapshots.size(), 1u);

  // Each case fails for one later reason. Memory is refused because the row is stopped. At 599
  // seconds the first snapshot is still in flight. At 600 it no longer is, so the check reaches
  // the duplicate name. A refusal must also leave the row untouched.
  const std::pair<C::CreateSnapshot, std::string> refused[] = {
      {snapshot("mem", NOW, SandboxSnapshotKind::Memory),
       "is stopped, not one of the expected states"},
      {snapshot("two", T0 + 599s), "is already taking a snapshot"},
      {snapshot("one", T0 + 600s), "already has a snapshot by that name"},
  };
  for (const auto& [change, want] : refused) {
    const auto before = row;
    EXPECT_EQ(text(apply(row, change)), want);
    EXPECT_EQ(row, before);
  }
  // Allowed although the first snapshot is still marked as being created, since its 600 seconds
  // are over.
  ASSERT_TRUE(apply(row, snapshot("two", T0 + 600s)));

  auto full = row_in(Ready);
  // Failed snapshots take up places too: these 15 and the next one fill the limit of 16.
  for (int i = 0; i < 15; ++i)
    full.snapshots.push_back({.id = Uuid::random(),
                              .name = fmt::format("s{}", i),
                              .state = SandboxSnapshotState::Failed});
  ASSERT_TRUE(apply(full, snapshot("fifteenth")));
  // Marked ready so the refusal that follows comes from the limit and not from a snapshot in
  // flight.
  full.snapshots.back().state = SandboxSnapshotState::Ready;
  EXPECT_EQ(text(apply(full, snapshot("sixteenth"))), "already holds 16 snapshots");

  ASSERT_TRUE(apply(row, C::SetSnapshotState{.id = first.id, .size_bytes = 4096}));
  // A state change without a size must not erase the 4096 reported just before.
  ASSERT_TRUE(apply(row, C::SetSnapshotState{.id = first.id}));
  EXPECT_EQ(row.snapshots.front().size_bytes, 4096u);
  EXPECT_EQ(text(apply(row, C::SetSnapshotState{.id = Uuid::random()})), "has no such snapshot");
}

TEST(SandboxSnapshots, NamesFlightAndDeletes) {
  SandboxSnapshotRecord record{.id = *Uuid::parse("9f1c2a7e-4b3d-4e8a-9c6f-2d1e0b5a7c3f"),
                               .created_at = T0};
  // The prefix and the id's 32 hex digits without hyphens.
  EXPECT_EQ(zfs_name(record), "sbx-9f1c2a7e4b3d4e8a9c6f2d1e0b5a7c3f");
  EXPECT_TRUE(in_flight(record, T0 + 600s - 1ns));
  EXPECT_FALSE(in_flight(record, T0 + 600s));

  auto row = row_in(Ready);
  // The second snapshot is in flight, but as a filesystem snapshot it does not block deleting the
  // first. Asking twice succeeds both times.
  row.snapshots = {{.id = Uuid::random(), .name = "done", .state = SandboxSnapshotState::Ready},
                   {.id = Uuid::random(), .name = "fs", .created_at = NOW}};
  ASSERT_TRUE(mark_snapshot_deleting(row, row.snapshots[0].id, NOW));
  ASSERT_TRUE(mark_snapshot_deleting(row, row.snapshots[0].id, NOW));
  EXPECT_EQ(row.snapshots[0].state, SandboxSnapshotState::Deleting);
  // The same snapshot as a memory one does block deletes, even the repeat for a snapshot already
  // being deleted.
  row.snapshots[1].kind = SandboxSnapshotKind::Memory;
  EXPECT_EQ(text(mark_snapshot_deleting(row, row.snapshots[0].id, NOW)),
            "is already taking a snapshot");
  // By now the memory snapshot is past its 600 seconds, so the lookup is reached and finds
  // nothing. The loop below uses the same moment so that only the row's state decides.
  EXPECT_EQ(text(mark_snapshot_deleting(row, Uuid::random(), NOW + 600s)), "has no such snapshot");
  for (auto [state, allowed] : {std::pair{Paused, true},
                                {Resizing, true},
                                {Failed, true},
                                {Starting, false},
                                {Restoring, false},
                                {Creating, false}}) {
    row.state = state;
    EXPECT_EQ(!snapshot_delete_refusal(row, NOW + 600s), allowed) << wire_name(state);
  }

  auto stopped = row_in(Stopped);
  // The wait is inclusive: zero seconds have passed at the moment of stopping. The row has been
  // stopped exactly one hour at the later moment, so a nanosecond more is not yet reached.
  EXPECT_TRUE(stopped_past(stopped, 0s, T0));
  EXPECT_FALSE(stopped_past(stopped, 1h + 1ns, NOW));
  EXPECT_FALSE(stopped_past(row_in(Ready), 0s, NOW));
}

TEST(SandboxRestores, ClaimLeaseEndAndTheirRepeats) {
  auto row = row_in(Ready);
  const auto kept = Uuid::random(), gone = Uuid::random(), id = Uuid::random();
  row.snapshots = {{.id = kept, .name = "kept", .state = SandboxSnapshotState::Ready},
                   {.id = gone, .name = "gone", .state = SandboxSnapshotState::Deleting}};
  // A snapshot being deleted is treated as if it were already gone.
  EXPECT_EQ(text(apply(row, C::BeginRestore{.restore_id = id, .snapshot_id = gone, .at = NOW})),
            "has no such snapshot");
  const C::BeginRestore claim{.restore_id = id, .snapshot_id = kept, .at = NOW};
  ASSERT_TRUE(apply(row, claim, 9));
  EXPECT_EQ(row.state, Restoring);
  EXPECT_EQ(row.generation, 10u);
  // The restore takes the generation its own claim produced, 10, not the 9 it was pinned to.
  EXPECT_EQ(row.restore->seq, 10u);
  EXPECT_TRUE(row.restore->restart);

  auto before = row;
  // The same restore id again succeeds without a write, although the row is already restoring.
  ASSERT_TRUE(apply(row, claim));
  EXPECT_EQ(row, before);

  // The lease: held until a moment, free at that very moment.
  ASSERT_TRUE(apply(row, C::LeaseRestore{.restore_id = id, .until = NOW + 1min, .at = NOW}));
  EXPECT_EQ(
      text(apply(row,
                 C::LeaseRestore{.restore_id = id, .until = NOW + 2min, .at = NOW + 1min - 1ns})),
      "has a restore another process is finishing");
  before = row;
  // A release names the lease it means by its end time. This one does not match the lease held, so
  // it succeeds and changes nothing; a process whose lease was replaced cannot drop the new
  // holder's.
  ASSERT_TRUE(apply(row, C::ReleaseRestoreLease{.restore_id = id, .lease_until = NOW}));
  EXPECT_EQ(row, before);
  ASSERT_TRUE(apply(row, C::LeaseRestore{.restore_id = id, .until = NOW + 2min, .at = NOW + 1min}));
  ASSERT_TRUE(apply(row, C::ReleaseRestoreLease{.restore_id = id, .lease_until = NOW + 2min}));
  EXPECT_EQ(row.restore->lease_until, std::nullopt);

  // The cause is recorded before the end, and ending as failed keeps it.
  ASSERT_TRUE(
      apply(row, C::SetRestoreFailure{.restore_id = id, .failure = SandboxRestoreFailure::Guest}));
  const C::EndRestore end{
      .restore_id = id, .outcome = SandboxRestoreState::Failed, .to = Stopped, .at = NOW + 5min};
  ASSERT_TRUE(apply(row, end));
  EXPECT_EQ(row.state, Stopped);
  EXPECT_EQ(row.restore->failure, SandboxRestoreFailure::Guest);
  EXPECT_EQ(row.restore->ended_at, NOW + 5min);
  before = row;
  // Repeating the end, or even the claim, after the restore is over changes nothing. A late retry
  // with an old restore id therefore does not start a second restore.
  ASSERT_TRUE(apply(row, end));
  ASSERT_TRUE(apply(row, claim));
  EXPECT_EQ(row, before);

  // A fresh claim from a stopped row will not restart the guest; ending it on `failed` blames
  // the disk, ending it restored clears what was recorded.
  const auto second = Uuid::random();
  ASSERT_TRUE(apply(row, C::BeginRestore{.restore_id = second, .snapshot_id = kept, .at = NOW}));
  EXPECT_FALSE(row.restore->restart);
  // Copies let the three endings start from the same claim. With no cause recorded, ending on
  // stopped falls back to the node as the cause.
  auto failed = row;
  ASSERT_TRUE(apply(
      failed,
      C::EndRestore{.restore_id = second, .outcome = SandboxRestoreState::Failed, .to = Failed}));
  EXPECT_EQ(failed.restore->failure, SandboxRestoreFailure::DiskUnknown);
  auto bare = row;
  ASSERT_TRUE(apply(
      bare,
      C::EndRestore{.restore_id = second, .outcome = SandboxRestoreState::Failed, .to = Stopped}));
  EXPECT_EQ(bare.restore->failure, SandboxRestoreFailure::Node);
  // Planted so that there is something for the successful end to clear.
  row.restore->failure = SandboxRestoreFailure::Node;
  ASSERT_TRUE(apply(row, C::EndRestore{.restore_id = second, .to = Ready}));
  EXPECT_EQ(row.restore->failure, std::nullopt);
  EXPECT_EQ(row.state, Ready);

  // This row has no restore and no snapshots, so both refusals show that the state is checked
  // before either is looked up.
  auto paused = row_in(Paused);
  EXPECT_EQ(text(apply(paused, claim)), "is paused, not one of the expected states");
  EXPECT_EQ(text(apply(paused, C::EndRestore{.restore_id = id})),
            "is paused, not one of the expected states");
}

}  // namespace
}  // namespace corvel::store
