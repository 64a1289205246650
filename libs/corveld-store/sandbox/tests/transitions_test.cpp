// The sandbox state machine over every pair of states, what each move stamps, and the heartbeat.
#include "corveld-store/sandbox/transitions.hpp"

#include <gtest/gtest.h>

#include "corvel-record/described.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

using enum SandboxState;

// Applies sandbox transitions and heartbeats to rows in memory and checks both the outcome and
// every field a move stamps. Rows from row_in carry this time everywhere, and moves are made at
// NOW, so a field shows whether it was kept or rewritten. The helper move calls
// apply_sandbox_transition, and said turns its outcome into the store's text. One test walks every
// pair of states against a table, and the others cover the order of checks, the stamps, activity
// and the limits of deadlines.
const Time T0 = *Time::parse("2026-03-01T10:00:00Z");
// Five minutes after T0, which still lies before the transition deadline that row_in sets.
const Time NOW = *Time::parse("2026-03-01T10:05:00Z");

// Every row starts at generation 7, so one accepted call gives 8.
Sandbox row_in(SandboxState state) {
  Sandbox row{.name = "a", .state = state, .generation = 7};
  row.id = *Uuid::parse("00000000-0000-4000-8000-00000000000a");
  row.created_at = row.updated_at = row.state_changed_at = row.last_activity_at = T0;
  // Keeps the rule that a row has a transition deadline exactly while its state is transient.
  if (is_transient(state)) row.transition_deadline = T0 + SANDBOX_TRANSITION_DEADLINE;
  return row;
}

/// The store's text of a refusal, or "ok".
std::string said(const Sandbox& row, const SandboxOutcome& outcome) {
  if (outcome) return "ok";
  return StoreError{StoreError::Sandbox{row.id, outcome.error()}}.to_string();
}

// Names the row's own state as the one expected, so that check cannot fail and the result depends
// on the remaining ones. Generation, reason and node are left out unless a test passes them.
SandboxOutcome move(Sandbox& row, SandboxState to, std::optional<SandboxStopReason> reason = {},
                    std::optional<uint64_t> generation = {}, std::optional<Uuid> cn = {}) {
  const SandboxState from[] = {row.state};
  return apply_sandbox_transition(row, from, generation, to, reason, cn, NOW);
}

TEST(SandboxTransitions, EveryPairOfStates) {
  // Rows from, columns to, both in declaration order: creating ready stopping stopped starting
  // resizing pausing paused resuming restoring reaping failed unknown. '+' is an allowed move,
  // '=' a same-state call, 'x' a move without an edge, '?' a row this version cannot read.
  const std::string_view table[13] = {
      "=+xxxxxxxx++x",  // creating
      "x=++xx+xx+++x",  // ready
      "xx=+xxxxxx++x",  // stopping
      "xxx=++xxx++xx",  // stopped
      "x+x+=xxxxx+xx",  // starting
      "xxx+x=xxxx+xx",  // resizing
      "x+x+xx=+xxx+x",  // pausing
      "xxxxxxx=+x+xx",  // paused
      "x+x+xxx+=x+xx",  // resuming
      "x+x+xxxxx=++x",  // restoring
      "xxxxxxxxxx=xx",  // reaping
      "xxxxxxxxxx+=x",  // failed
      "?????????????",  // unknown
  };
  const auto states = record::members_of<SandboxState>();
  // The table is indexed by the numeric value of the states, so its rows and columns must follow
  // their declaration. Adding a state fails here until the table grows with it.
  ASSERT_EQ(states.size(), 13u);
  for (auto from : states) {
    for (auto to : states) {
      // A fresh row for each pair, since an accepted move changes it.
      auto row = row_in(from);
      const auto before = row;
      const auto outcome = move(row, to);
      const char cell = table[static_cast<size_t>(from)][static_cast<size_t>(to)];
      const auto pair = fmt::format("{} -> {}", from, to);
      // Both '+' and '=' mean success; they differ in the stamps checked further down.
      std::string want = "ok";
      if (cell == 'x')
        want = fmt::format("sandbox {} cannot move from {} to {}", row.id, from, to);
      else if (cell == '?')
        want = fmt::format("sandbox {} carries a value this version does not recognize", row.id);
      EXPECT_EQ(said(row, outcome), want) << pair;
      if (!outcome) {
        // A refused move must leave every field as it was.
        EXPECT_EQ(row, before) << pair;
        continue;
      }
      EXPECT_EQ(row.state, to) << pair;
      EXPECT_EQ(row.generation, 8u) << pair;
      EXPECT_EQ(row.updated_at, NOW) << pair;
      // A same-state call raises the generation and updated_at but keeps state_changed_at and the
      // deadline, so repeating a call cannot extend a transition that is under way.
      if (cell == '=') {
        EXPECT_EQ(row.state_changed_at, T0) << pair;
        EXPECT_EQ(row.transition_deadline, before.transition_deadline) << pair;
      } else {
        EXPECT_EQ(row.state_changed_at, NOW) << pair;
        EXPECT_EQ(row.transition_deadline.has_value(), is_transient(to)) << pair;
        // Writes the time out as 600 seconds instead of using the constant, so a change to the
        // constant shows up here.
        if (is_transient(to)) EXPECT_EQ(*row.transition_deadline, NOW + 600s) << pair;
      }
    }
  }
}

TEST(SandboxTransitions, ChecksInOrder) {
  auto row = row_in(Ready);
  const SandboxState stopped[] = {Stopped};
  // Each call breaks more than one rule to show which is reported. Here the row is not Stopped and
  // generation 1 is stale; the state wins.
  auto outcome = apply_sandbox_transition(row, stopped, 1, Stopping, {}, {}, NOW);
  EXPECT_EQ(said(row, outcome),
            fmt::format("sandbox {} is ready, not one of the expected states", row.id));
  const SandboxState ready[] = {Ready};
  // Generation 6 is stale and Ready has no edge to Creating; the generation is reported before the
  // edge.
  outcome = apply_sandbox_transition(row, ready, 6, Creating, {}, {}, NOW);
  EXPECT_EQ(said(row, outcome),
            fmt::format("sandbox {} moved to generation 7 (expected 6)", row.id));
  // An empty list of expected states matches nothing, so even a same-state call is refused.
  EXPECT_EQ(said(row, apply_sandbox_transition(row, {}, {}, Ready, {}, {}, NOW)),
            fmt::format("sandbox {} is ready, not one of the expected states", row.id));

  // An unrecognized value anywhere in the row, here inside the restore record, comes before the
  // wrong state and the stale generation.
  row.restore = SandboxRestoreRecord{.state = SandboxRestoreState::Unknown};
  EXPECT_EQ(said(row, apply_sandbox_transition(row, stopped, 6, Unknown, {}, {}, NOW)),
            fmt::format("sandbox {} carries a value this version does not recognize", row.id));
  EXPECT_FALSE(apply_sandbox_activity(row, NOW));
  row.restore.reset();
  row.reason = SandboxStopReason::Unknown;
  EXPECT_FALSE(apply_sandbox_activity(row, NOW));
  // None of the refused calls above raised the generation.
  EXPECT_EQ(row.generation, 7u);
}

TEST(SandboxTransitions, WhatEachMoveStamps) {
  auto row = row_in(Creating);
  // A move to Ready stamps ready_at and the activity, and does not keep the reason it is given;
  // nor does the same-state call below.
  ASSERT_TRUE(move(row, Ready, SandboxStopReason::Idle, 7));
  EXPECT_EQ(row.ready_at, NOW);
  EXPECT_EQ(row.last_activity_at, NOW);
  EXPECT_EQ(row.reason, std::nullopt);
  EXPECT_EQ(row.transition_deadline, std::nullopt);
  ASSERT_TRUE(move(row, Ready, SandboxStopReason::Idle));
  EXPECT_EQ(row.reason, std::nullopt);

  // Stopping twice: the deadline stays, the reason is replaced, the node recorded.
  const auto node = Uuid::random();
  ASSERT_TRUE(move(row, Stopping, SandboxStopReason::TenantRequest));
  const auto deadline = row.transition_deadline;
  ASSERT_TRUE(move(row, Stopping, SandboxStopReason::Ttl, {}, node));
  EXPECT_EQ(row.transition_deadline, deadline);
  EXPECT_EQ(row.reason, SandboxStopReason::Ttl);
  EXPECT_EQ(row.cn_uuid, node);
  // No reason or node is passed, so those recorded while stopping stay. The row had no lifecycle
  // deadline, and parking it sets one.
  ASSERT_TRUE(move(row, Stopped));
  EXPECT_EQ(row.reason, SandboxStopReason::Ttl);
  EXPECT_EQ(row.cn_uuid, node);
  EXPECT_EQ(row.lifecycle.deadline_at, NOW + SANDBOX_PARKED_RETENTION);
  // Starting again clears ready_at and the reason of the last stop.
  ASSERT_TRUE(move(row, Starting));
  EXPECT_EQ(row.ready_at, std::nullopt);
  EXPECT_EQ(row.reason, std::nullopt);

  // Parking keeps a later deadline and lifts an earlier one.
  const auto far = NOW + 30 * 24h;
  auto ready = row_in(Ready);
  ready.lifecycle.deadline_at = far;
  ASSERT_TRUE(move(ready, Stopped, SandboxStopReason::Idle));
  EXPECT_EQ(ready.lifecycle.deadline_at, far);
  EXPECT_EQ(ready.reason, SandboxStopReason::Idle);
  auto pausing = row_in(Pausing);
  pausing.lifecycle.deadline_at = NOW + 1h;
  pausing.reason = SandboxStopReason::Idle;
  ASSERT_TRUE(move(pausing, Paused));
  EXPECT_EQ(pausing.lifecycle.deadline_at, NOW + SANDBOX_PARKED_RETENTION);
  // Resuming keeps the reason the sandbox was paused for, while Starting above clears it.
  ASSERT_TRUE(move(pausing, Resuming));
  EXPECT_EQ(pausing.reason, SandboxStopReason::Idle);

  // A restore of a sandbox that was not running does not lengthen its life.
  for (bool restart : {false, true}) {
    // With restart false, the move to Stopped sets no deadline; with restart true, it sets one as
    // parking usually does.
    auto restoring = row_in(Restoring);
    restoring.restore = SandboxRestoreRecord{.restart = restart};
    ASSERT_TRUE(move(restoring, Stopped));
    EXPECT_EQ(restoring.lifecycle.deadline_at.has_value(), restart);
  }

  auto top = row_in(Ready);
  // At the largest value the generation stays put; wrapping to 0 would make a newer row look older
  // than the copies read before it.
  top.generation = std::numeric_limits<uint64_t>::max();
  ASSERT_TRUE(move(top, Failed));
  EXPECT_EQ(top.generation, std::numeric_limits<uint64_t>::max());
}

TEST(SandboxActivity, RaisesButNeverLowers) {
  auto row = row_in(Ready);
  // Activity already lies an hour ahead of the heartbeat, so it is kept, while generation and
  // updated_at still move.
  row.last_activity_at = NOW + 1h;
  ASSERT_TRUE(apply_sandbox_activity(row, NOW));
  EXPECT_EQ(row.last_activity_at, NOW + 1h);
  EXPECT_EQ(row.generation, 8u);
  EXPECT_EQ(row.updated_at, NOW);
  ASSERT_TRUE(apply_sandbox_activity(row, NOW + 2h));
  EXPECT_EQ(row.last_activity_at, NOW + 2h);

  auto stopped = row_in(Stopped);
  // A heartbeat is refused for a stopped sandbox, with the same text as a transition from an
  // unexpected state.
  EXPECT_EQ(said(stopped, apply_sandbox_activity(stopped, NOW)),
            fmt::format("sandbox {} is stopped, not one of the expected states", stopped.id));
}

TEST(SandboxDeadlines, Saturate) {
  EXPECT_EQ(deadline_after(NOW, 0), NOW);
  EXPECT_EQ(deadline_after(NOW, 3600), NOW + 1h);
  const auto latest = latest_sandbox_time();
  EXPECT_EQ(latest.date(), (Date{262142, 12, 31}));
  EXPECT_EQ(latest.subsec_nanos(), 999'999'999u);
  // The last two values lie on either side of an overflow: in milliseconds, ...775 seconds still
  // fits a signed 64-bit integer and ...776 does not. Both, like the largest unsigned value, must
  // give the latest time and not wrap.
  for (uint64_t secs : {std::numeric_limits<uint64_t>::max(), uint64_t{9'223'372'036'854'776},
                        uint64_t{9'223'372'036'854'775}})
    EXPECT_EQ(deadline_after(NOW, secs), latest) << secs;
  // The start is valid and the step small, but the sum passes the latest time by one second and is
  // held there.
  EXPECT_EQ(deadline_after(latest - 1s, 2), latest);
}

}  // namespace
}  // namespace corvel::store
