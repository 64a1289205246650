// The relay's lifecycle: which of the 36 moves are taken, the order of the refusals, and what an
// accepted move does to the deadline, the instance and the cleanup job.
#include "corveld-store/net/ssh_relay.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

using enum SshRelayState;

const Uuid RELAY = Uuid::parse("5e1a7000-0000-4000-8000-000000000001").value();
const Uuid ZONE = Uuid::parse("5e1a7000-0000-4000-8000-000000000002").value();
const Uuid JOB = Uuid::parse("5e1a7000-0000-4000-8000-000000000003").value();
const Time T1 = Time::from_unix(1'800'000'000);
const Time T2 = T1 + seconds(42);

// Generation 8 is the starting point of the numbers below: one accepted move makes it 9, two make
// it 10.
SshRelay relay(SshRelayState state) {
  return {.id = RELAY, .state = state, .generation = 8};
}

// Passes the relay's own state as the expected one and no expected generation, so neither of those
// checks can refuse and only the lifecycle table decides.
Result<> move(SshRelay& relay, SshRelayState to, std::optional<Uuid> instance = {},
              std::optional<Uuid> job = {}, Time now = T1) {
  const SshRelayState from[] = {relay.state};
  return relay.transition(from, std::nullopt, to, instance, job, now);
}

TEST(SshRelay, TakesExactlyTheMovesOfItsLifecycle) {
  // The order of this array gives the rows and columns of the table their meaning, so the two must
  // be changed together. The diagonal shows that each state but Unknown may be entered again from
  // itself, while Unknown can be neither left nor entered.
  constexpr SshRelayState STATES[] = {Absent, Provisioning, Active, Reaping, Failed, Unknown};
  // Rows: from; columns: to, in the order above.
  constexpr bool ALLOWED[6][6] = {
      {1, 1, 0, 0, 0, 0},  // absent
      {1, 1, 1, 0, 1, 0},  // provisioning
      {0, 0, 1, 1, 1, 0},  // active
      {1, 0, 1, 1, 1, 0},  // reaping
      {1, 0, 0, 1, 1, 0},  // failed
      {0, 0, 0, 0, 0, 0},  // unknown
  };
  for (int from = 0; from < 6; ++from) {
    for (int to = 0; to < 6; ++to) {
      auto subject = relay(STATES[from]);
      const auto before = subject;
      auto moved = move(subject, STATES[to]);
      const auto label = fmt::format("{} to {}", STATES[from], STATES[to]);
      ASSERT_EQ(moved.has_value(), ALLOWED[from][to]) << label;
      if (moved) {
        EXPECT_EQ(subject.state, STATES[to]) << label;
        EXPECT_EQ(subject.generation, 9u) << label;
        EXPECT_EQ(subject.updated_at, T1) << label;
      } else {
        EXPECT_EQ(moved.error().message(),
                  fmt::format("conflict: ssh relay {} cannot move from {} to {}", RELAY,
                              STATES[from], STATES[to]));
        // A refused move must leave the whole record untouched, not just its state.
        EXPECT_EQ(subject, before) << label;
      }
    }
  }
}

TEST(SshRelay, TheExpectedStateIsCheckedBeforeTheGeneration) {
  auto subject = relay(Active);
  const SshRelayState reaping[] = {Reaping};
  const SshRelayState active[] = {Active};
  // An empty list of expected states matches nothing, so it refuses; it does not mean that any
  // state will do.
  EXPECT_EQ(subject.transition({}, {}, Reaping, {}, {}, T1).error().message(),
            fmt::format("conflict: ssh relay {} is active, not one of the expected states", RELAY));
  // Both the state and generation 7 are wrong here, and the state is the one reported.
  EXPECT_EQ(subject.transition(reaping, 7, Reaping, {}, {}, T1).error().message(),
            fmt::format("conflict: ssh relay {} is active, not one of the expected states", RELAY));
  EXPECT_EQ(subject.transition(active, 7, Reaping, {}, {}, T1).error().message(),
            fmt::format("conflict: ssh relay {} moved to generation 8 (expected 7)", RELAY));
  EXPECT_EQ(subject, relay(Active));
  // This still passes with generation 8, as the three refusals before it did not advance the
  // number.
  EXPECT_TRUE(subject.transition(active, 8, Reaping, {}, {}, T1));
}

TEST(SshRelay, ADeadlineIsStampedOnEntryAndKeptByARepeatedMove) {
  auto subject = relay(Absent);
  ASSERT_TRUE(move(subject, Provisioning, {}, {}, T1));
  ASSERT_TRUE(move(subject, Provisioning, {}, {}, T2));
  // The deadline counts from the first entry: T1 + 600 seconds, not T1 + 642, though the repeated
  // move came at T2. Repeating a move therefore cannot put off the deadline.
  EXPECT_EQ(subject.transition_deadline, T1 + seconds(600));
  EXPECT_EQ(subject.updated_at, T2);
  EXPECT_EQ(subject.generation, 10u);

  ASSERT_TRUE(move(subject, Active, ZONE));
  EXPECT_EQ(subject.instance_id, ZONE);
  // Active has no deadline, so entering it clears the one from Provisioning.
  EXPECT_FALSE(subject.transition_deadline);
  ASSERT_TRUE(move(subject, Reaping, {}, {}, T2));
  // A move that names no instance keeps the stored one.
  EXPECT_EQ(subject.instance_id, ZONE);
  // Reaping is entered afresh at T2, so its deadline counts from there.
  EXPECT_EQ(subject.transition_deadline, T2 + seconds(600));
}

TEST(SshRelay, FailedHoldsItsCleanupJobUntilTheRelayIsGone) {
  auto subject = relay(Active);
  subject.instance_id = ZONE;
  ASSERT_TRUE(move(subject, Failed, ZONE, JOB));
  EXPECT_EQ(subject.cleanup_job_id, JOB);
  // Unlike the instance, a job that is not passed is cleared, even on a repeated move to Failed. A
  // caller that wants to keep the job must pass it again.
  ASSERT_TRUE(move(subject, Failed));
  EXPECT_FALSE(subject.cleanup_job_id);

  // Sets the fields by hand so that the move to Absent has something to clear. It drops the
  // instance as well, although the call passes one.
  subject.cleanup_job_id = JOB;
  subject.transition_deadline = T1;
  ASSERT_TRUE(move(subject, Absent, ZONE));
  EXPECT_FALSE(subject.instance_id || subject.cleanup_job_id || subject.transition_deadline);
}

TEST(SshRelay, TheGenerationStopsAtItsLargestValue) {
  auto subject = relay(Active);
  // At the top of its range the generation stays put instead of wrapping to 0, and the move is
  // still accepted.
  subject.generation = std::numeric_limits<uint64_t>::max();
  ASSERT_TRUE(move(subject, Reaping));
  EXPECT_EQ(subject.generation, std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace corvel::store
