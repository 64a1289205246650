/*
 * Checks the parts that keep periodic pool statistics running: cancellation signals, command
 * intervals and time limits, snapshots with their failures, the record of killed commands that
 * have not exited, the schedule and the channel that hands out snapshots. Time comes mostly from a
 * ManualClock that moves only when a test calls sleep, so limits can be tested to the nanosecond
 * without waiting. Per-command values follow one order throughout: zpool list, zfs list, zpool
 * iostat -v, zpool iostat -l. Log output is compared as text, which is why one helper captures and
 * normalises it.
 */
#include "corveld-cn-platform/vesprix/pool_stats.hpp"

#include <thread>

#include <gmock/gmock.h>

#include "corvel-base/log.hpp"
#include "corveld-cn-platform/vesprix/give_up.hpp"
#include "corveld-cn-platform/vesprix/zfs.hpp"
#include "corveld-cn-platform/vesprix/zfs_error.hpp"

namespace corvel::cn_platform {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

/// The log lines that `body` writes under the pool statistics' target, at debug level and up.
template <class Body>
std::string logged(Body body) {
  ::setenv("CORVEL_TEST_LOG", "corveld_cn_platform=debug", 1);
  // The variable has to be set before this call, which reads it for the filter. The second call
  // below names a different variable and falls back to off, so later tests do not inherit debug
  // logging.
  init_logging("CORVEL_TEST_LOG", "off");
  testing::internal::CaptureStderr();
  body();
  const auto text = testing::internal::GetCapturedStderr();
  init_logging("CORVEL_TEST_LOG_UNSET", "off");
  // Without the colours of a terminal and the padding of the level.
  std::string plain;
  // An escape sequence is skipped by jumping to its closing m, and the loop's increment then steps
  // past it. Spaces are dropped only at the start of a line: "\x1B[33m WARN" jumps from 0 to 4,
  // goes on at 5, drops the space and leaves "WARN".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1B') {
      i = text.find('m', i);
    } else if (text[i] != ' ' || (!plain.empty() && plain.back() != '\n')) {
      plain += text[i];
    }
  }
  return plain;
}

// The arguments are in command order: zpool list, zfs list, zpool iostat -v, zpool iostat -l.
PoolStatsIntervals intervals(Duration a, Duration b, Duration c, Duration d) {
  return {.of = {a, b, c, d}};
}

TEST(GiveUp, FiresWhenItsTriggerGoesAndReachesBothHalvesOfASplit) {
  auto [early, early_trigger] = give_up_signal();
  {
    // Moving the trigger into this block destroys it at the closing brace without a pull. That
    // alone must fire the signal, or the wait below would never return.
    auto gone = std::move(early_trigger);
  }
  std::move(early).wait();  // returns at once

  auto [source, trigger] = give_up_signal();
  auto [first, second] = std::move(source).split();
  auto [deeper, deepest] = std::move(second).split();
  // This check has to come before the thread starts, because the thread moves from first. After
  // the join only the two halves that were not moved are examined.
  EXPECT_FALSE(first.fired() || deeper.fired() || deepest.fired());
  std::thread waiter([&] { std::move(first).wait(); });
  trigger.pull();
  waiter.join();
  EXPECT_TRUE(deeper.fired() && deepest.fired());
  EXPECT_FALSE(GiveUp::never().fired());
}

TEST(PoolStatsIntervals, ClampsEachIntoRangeWithOneWarningAndValidatesInCommandOrder) {
  // Two values lie below the range, one sits exactly on the upper limit and one is a nanosecond
  // above it. The one on the limit must pass without a warning.
  const auto given = intervals(0s, 500ms, 86'400s, 86'400s + 1ns);
  PoolStatsIntervals clamped;
  const auto log = logged([&] { clamped = given.in_range(); });
  EXPECT_EQ(clamped.of, (std::array<Duration, 4>{1s, 1s, 86'400s, 86'400s}));
  EXPECT_THAT(log, HasSubstr("command=\"zpool list\" given_secs=0 used_secs=1"));
  EXPECT_THAT(log, HasSubstr("command=\"zfs list\" given_secs=0.5 used_secs=1"));
  EXPECT_THAT(log, Not(HasSubstr("zpool iostat -v")));
  EXPECT_THAT(log, HasSubstr("command=\"zpool iostat -l\" given_secs=86400.000000001"));
  EXPECT_EQ(intervals(2s, 3s, 90'000s, 60s).in_range().of[2], 86'400s);

  EXPECT_TRUE(intervals(1s, 86'400s, 60s, 60s).validate());
  // Validation stops at the first bad command in order, so the 90000s of the last one is not
  // mentioned. The message cuts to whole seconds: 500ms appears as 0s, and 86400.5s below appears
  // as 86400s although it is rejected.
  EXPECT_EQ(intervals(10s, 500ms, 10s, 90'000s).validate().error().joined(),
            "the zfs list interval is 0s; it must be 1s to 86400s");
  EXPECT_EQ(intervals(10s, 10s, 10s, 86'400s + 500ms).validate().error().joined(),
            "the zpool iostat -l interval is 86400s; it must be 1s to 86400s");
}

TEST(CommandClock, LimitIsTheLargerOfTwicePlusThirtyAndThreeTimesAndSaturates) {
  // 10s gives 2 * 10 + 30 = 50, more than 3 * 10. Both formulas give 90 at 30s, and above that the
  // triple wins: 60s gives 180, not 150. Half the maximum would overflow and so stays at the
  // maximum.
  const std::vector<std::pair<Duration, Duration>> cases = {
      {1s, 32s},   {10s, 50s},          {30s, 90s},
      {60s, 180s}, {86'400s, 259'200s}, {Duration::max() / 2, Duration::max()}};
  for (const auto& [interval, limit] : cases) {
    EXPECT_EQ(CommandClock{.interval = interval}.limit(), limit) << interval.count();
  }
}

TEST(PoolSnapshot, IsStaleOnlyPastALimitAndStaleAfterIsTheSmallest) {
  ManualClock clock;
  const auto snapshot =
      PoolSnapshot::with_intervals(clock, intervals(10s, 60s, 60s, 60s), {}, std::nullopt);
  // The 10s command has the limit 50s and the 60s ones 180s; the smallest counts. At exactly 50s
  // the snapshot is still fresh, and one nanosecond later it is stale.
  EXPECT_EQ(snapshot.stale_after(), 50s);
  clock.sleep(50s);
  EXPECT_FALSE(snapshot.is_stale(clock));
  clock.sleep(1ns);
  EXPECT_TRUE(snapshot.is_stale(clock));
  EXPECT_EQ(PoolSnapshot::make(clock, 30s, {}, std::nullopt).stale_after(), 90s);
}

TEST(PoolSnapshot, ListsFailuresHostWideFirstThenEachPoolsInCommandOrder) {
  ManualClock clock(Time::from_unix(1'767'225'600));
  const auto failure = [&](std::string error) {
    return CommandFailure{.error = std::move(error), .since = clock.now()};
  };
  const auto snapshot = PoolSnapshot::make(
      clock, 10s,
      {PoolStats{.name = "zones", .latency_failure = failure("l")},
       PoolStats{.name = "data", .zfs_list_failure = failure("z"), .iostat_failure = failure("v")}},
      failure("p"));
  std::vector<std::string> seen;
  // Pools keep the order in which they were given, not an alphabetical one, so zones comes before
  // data.
  for (const auto& f : snapshot.failures()) {
    seen.push_back(fmt::format("{}|{}|{}", f.pool.value_or("-"), f.command, f.failure.error));
  }
  EXPECT_THAT(seen, testing::ElementsAre("-|zpool list|p", "zones|zpool iostat -l|l",
                                         "data|zfs list|z", "data|zpool iostat -v|v"));
  // The lookup returns a pointer into the snapshot's own vector, so it is valid only as long as
  // the snapshot is. Names are compared with case, and no match gives null.
  EXPECT_EQ(snapshot.pool("data"), &snapshot.pools[1]);
  EXPECT_EQ(snapshot.pool("Data"), nullptr);
  EXPECT_TRUE(PoolSnapshot::make(clock, 10s, {}, std::nullopt).failures().empty());
}

TEST(CommandFailure, CountsASeriesFromItsFirstFailureAndLogsOnceAtWarning) {
  ManualClock clock(Time::from_unix(1'767'225'600));
  const auto refused = zfs_failure(ZfsError::NotRun{"zfs list"});
  const auto first = CommandFailure::after(std::nullopt, refused, clock);
  EXPECT_EQ(first.consecutive, 1u);
  EXPECT_EQ(first.error, "zfs list was not run: the one killed before it has not exited");
  clock.sleep(10s);
  // Passing the previous failure in continues the series: the start time stays, the count rises to
  // 2 and the error text is replaced by the newest. Without a previous one, a new series starts at
  // 1.
  const auto second = CommandFailure::after(first, zfs_failure(ZfsError::Parse{"x"}), clock);
  EXPECT_EQ(second.since, first.since);
  EXPECT_EQ(second.consecutive, 2u);
  EXPECT_EQ(second.error, "unexpected output format: x");
  auto worn = second;
  worn.consecutive = UINT32_MAX;
  EXPECT_EQ(CommandFailure::after(worn, refused, clock).consecutive, UINT32_MAX);

  // The count selects the level: 1 warns, and later failures go to debug so a lasting fault does
  // not flood the log. Recovery without an earlier failure writes nothing. A host-wide command has
  // no pool field.
  const auto log = logged([&] {
    report_failure(first, "zones", "zfs list");
    report_failure(second, std::nullopt, "zpool list");
    recovered(std::nullopt, "zones", "zfs list");
    recovered(second, "zones", "zfs list");
  });
  EXPECT_EQ(log,
            "WARN corveld_cn_platform::vesprix::pool_stats: pool stats command failed error=\"zfs "
            "list was not run: the one killed before "
            "it has not exited\" pool=zones command=\"zfs list\"\n"
            "DEBUG corveld_cn_platform::vesprix::pool_stats: pool stats command still failing "
            "error=\"unexpected output format: x\" "
            "consecutive=2 command=\"zpool list\"\n"
            "INFO corveld_cn_platform::vesprix::pool_stats: pool stats command recovered "
            "consecutive=2 pool=zones command=\"zfs list\"\n");
}

TEST(Unreaped, RefusesEveryCommandOnAPoolUntilItsRunHasEnded) {
  Unreaped unreaped;
  RunHandle zones_run, host_run;
  // The kept handle shares its state with the test's copy, which is how finish() below becomes
  // visible to unreaped.
  unreaped.keep("zones", zones_run);
  unreaped.keep(std::nullopt, host_run);
  unreaped.keep("zones", std::nullopt);  // no handle leaves the entry as it was

  // The block depends on the pool and not on the command, and the message names the command being
  // refused. The host-wide entry is separate: ending the zones run frees zones but not the host.
  EXPECT_EQ(unreaped.blocks(Command::ZpoolIostat, "zones").error().joined(),
            "zpool iostat -v was not run: the one killed before it has not exited");
  EXPECT_TRUE(unreaped.blocks(Command::ZfsList, "data"));
  EXPECT_TRUE(zfs_error_in(unreaped.blocks(Command::ZpoolList, std::nullopt).error()));

  zones_run.finish();
  EXPECT_TRUE(unreaped.blocks(Command::ZfsList, "zones"));
  EXPECT_FALSE(unreaped.blocks(Command::ZpoolList, std::nullopt));
}

TEST(Schedule, AdvancesOneIntervalAndSkipsMissedSlots) {
  ManualClock clock;
  auto schedule = Schedule::make(clock, 10s);
  EXPECT_EQ(schedule.next_due, 10s);
  // The next slot is the old one plus the interval if that is still ahead, otherwise the end of
  // the run plus the interval. Ending at 25 with 20 due gives 30; ending at 45 with 30 due misses
  // 40 and gives 55.
  const std::vector<std::pair<Duration, Duration>> runs = {{12s, 20s}, {25s, 30s}, {45s, 55s}};
  for (const auto& [ended, due] : runs) {
    schedule.finished(ended);
    EXPECT_EQ(schedule.next_due, due) << ended.count();
  }
  Schedule exact{.interval = 10s, .next_due = 30s};
  // The slot at 40 is not later than the end at 40, so it counts as missed and the result is 40 +
  // 10.
  exact.finished(40s);
  EXPECT_EQ(exact.next_due, 50s);
}

TEST(PoolStatsReader, TakesTheLatestSnapshotWithoutCopyingIt) {
  ManualClock clock;
  PoolStatsChannel channel(
      std::make_shared<PoolSnapshot>(PoolSnapshot::make(clock, 10s, {}, std::nullopt)));
  const auto reader = channel.reader();
  const auto before = reader.latest();
  auto next = std::make_shared<const PoolSnapshot>(
      PoolSnapshot::make(clock, 10s, {PoolStats{.name = "zones"}}, std::nullopt));
  channel.publish(next);
  // This compares pointers, which shows that the reader gets the published object itself. The
  // snapshot taken earlier is kept alive by its own shared pointer and does not change.
  EXPECT_EQ(reader.latest(), next);
  EXPECT_TRUE(before->pools.empty());
}

TEST(GetArgs, AsksForAllOrTheNamedPropertiesOfOneOrEveryDataset) {
  using Args = std::vector<std::string>;
  // An empty property list becomes "all", an empty type list leaves out -t, and no dataset means
  // no trailing name.
  EXPECT_EQ(get_args(std::nullopt, {}, {}),
            (Args{"get", "-Hp", "-o", "name,property,value", "all"}));
  EXPECT_EQ(get_args("zones/a", {"filesystem", "volume"}, {"used", "quota"}),
            (Args{"get", "-Hp", "-o", "name,property,value", "-t", "filesystem,volume",
                  "used,quota", "zones/a"}));
}

}  // namespace
}  // namespace corvel::cn_platform
