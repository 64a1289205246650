// The reporting loop with a steered clock, its collector reading the stand-in's fake tools, and
// the zone event watcher following the fake zoneevent.
#include "corveld-cn-platform/cn_status/heartbeater.hpp"

#include <fstream>
#include <mutex>

#include <gmock/gmock.h>

#include "corvel-base/log.hpp"
#include "support/standin.hpp"

namespace corvel::cn_platform {
namespace {

using corvel::testing::fake_calls;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

/// Writes down when each post came, in whole milliseconds of the steered clock.
class RecordingSink final : public StatusSink {
 public:
  // Keeps a reference, so the clock must outlive the sink; the tests declare it first.
  explicit RecordingSink(const Clock& clock) : clock_(clock) {}

  // The time is noted before the failure is returned, so refused heartbeats are counted too.
  Result<> post_heartbeat() override {
    heartbeats.push_back(now());
    if (failing) return status_sink_failure("connection refused");
    return {};
  }
  // Every posted document must have its "vms", even when the list is empty.
  Result<> post_status(const record::Value& document) override {
    statuses.push_back(now());
    EXPECT_TRUE(document.find("vms"));
    return {};
  }

  std::vector<int64_t> heartbeats, statuses;
  // Affects heartbeats alone; status posts go on succeeding.
  bool failing = false;

 private:
  int64_t now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic()).count();
  }
  const Clock& clock_;
};

StatusCollector collector(Clock& clock) {
  // An interval of a day keeps the snapshot fresh while the steered clock runs for two minutes at
  // most. The channel ends with this function, and the collector goes on with its reader.
  PoolStatsChannel channel(
      std::make_shared<PoolSnapshot>(PoolSnapshot::make(clock, 86'400s, {}, std::nullopt)));
  return std::move(StatusCollector(std::make_shared<QuarnTool>(), std::make_shared<ZfsTool>(),
                                   std::make_shared<KstatTool>(), std::make_shared<ReservoirTool>(),
                                   DiskUsageSampler(std::make_shared<ZfsTool>(),
                                                    std::make_shared<UuidNamedImageFilter>()),
                                   channel.reader())
                       .with_clock(clock));
}

/// Sleeps the steered clock until `until`, calling `at` for each point it passes on the way.
Pause steered(ManualClock& clock, Duration until, std::map<Duration, std::function<void()>> at) {
  // Stands in for the loop's sleep. The points are moved into the function, which has to be
  // mutable because it removes each one it has run; the clock is held by reference and must
  // outlive it.
  return [&clock, until, at = std::move(at)](Duration wait) mutable {
    const Duration next = clock.monotonic() + wait;
    // Ends the loop before the clock moves. A wait that ends exactly at `until` is still granted,
    // which is why a run of 125 s has a beat at 125 s.
    if (next > until) return false;
    // The map is sorted by time, so points run in order. With a wait from 17.0 s to 17.5 s, the
    // clock stops at 17.2 s and 17.3 s, then goes on to 17.5 s. A point exactly at the end runs
    // before the wait returns, so the loop sees its effect at once.
    while (!at.empty() && at.begin()->first <= next) {
      clock.sleep(at.begin()->first - clock.monotonic());
      at.begin()->second();
      at.erase(at.begin());
    }
    clock.sleep(next - clock.monotonic());
    return true;
  };
}

TEST(Heartbeater, BeatsEveryFiveSecondsPostsEveryMinuteAndSoonAfterAMark) {
  ManualClock clock;
  auto sink = std::make_shared<RecordingSink>(clock);
  Heartbeater heartbeater = std::move(Heartbeater(sink, collector(clock)).with_clock(clock));
  const DirtyFlag dirty = heartbeater.dirty_flag();
  heartbeater.run(steered(clock, 125s,
                          {{17'200ms, [&] { dirty.mark(); }},
                           {17'300ms, [&] { dirty.mark(); }},
                           {59'900ms, [&] { dirty.mark(); }}}));

  std::vector<int64_t> every_5s;
  // Both ends count, which makes 26 beats.
  for (int64_t at = 0; at <= 125'000; at += 5'000) every_5s.push_back(at);
  EXPECT_EQ(sink->heartbeats, every_5s);
  // At the start, 500 ms after the two marks at 17.2 s and 17.3 s, and every minute; the tick at
  // 60 s takes the mark made just before it.
  EXPECT_THAT(sink->statuses, ElementsAre(0, 17'500, 60'000, 120'000));
}

TEST(Heartbeater, AFailedHeartbeatIsLoggedAndTheLoopGoesOn) {
  ManualClock clock;
  auto sink = std::make_shared<RecordingSink>(clock);
  sink->failing = true;
  Heartbeater heartbeater = std::move(Heartbeater(sink, collector(clock)).with_clock(clock));
  ::setenv("CORVEL_TEST_LOG", "corveld_cn_platform::cn_status::heartbeater=info", 1);
  init_logging("CORVEL_TEST_LOG", "off");
  ::testing::internal::CaptureStderr();
  heartbeater.run(steered(clock, 12s, {}));
  const auto log = ::testing::internal::GetCapturedStderr();
  init_logging("CORVEL_TEST_LOG_UNSET", "off");
  // Beats at 0, 5 and 10 s, each tried although the one before it failed.
  EXPECT_EQ(sink->heartbeats.size(), 3u);
  EXPECT_EQ(sink->statuses.size(), 1u);
  // Three failed heartbeats and the line about shutting down.
  EXPECT_EQ(std::ranges::count(log, '\n'), 4);
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "failed to post heartbeat error=\"transport error: connection refused\""));
  EXPECT_THAT(log, ::testing::HasSubstr("heartbeater shutting down"));
}

TEST(Heartbeater, ASpawnedLoopEndsWhenStopped) {
  auto sink = std::make_shared<RecordingSink>(system_clock());
  const auto task =
      Heartbeater::spawn(Heartbeater(sink, collector(system_clock())).with_dirty_flag(DirtyFlag()));
  // Stopping twice must do no harm.
  task->stop();
  task->stop();
  // The sink has no lock, so its lists may be read here only after the loop's thread has ended.
  task->join();
  // The stop can come before or after the first beat, so both none and one are right.
  EXPECT_LE(sink->heartbeats.size(), 1u);
}

TEST(ZoneeventWatcher, ALineFromZoneeventLeadsToAPost) {
  ManualClock clock;
  auto sink = std::make_shared<RecordingSink>(clock);
  Heartbeater heartbeater = std::move(Heartbeater(sink, collector(clock)).with_clock(clock));
  const DirtyFlag dirty = heartbeater.dirty_flag();
  const auto watcher = ZoneeventWatcher::spawn(dirty);

  // Runs on the loop's thread, inside its pause. Old wake-ups are taken first, so that a later one
  // comes from a line written here. Taking a wake-up leaves the flag itself set, and the loop
  // still finds the change at its next look.
  const auto a_zone_event = [&] {
    while (dirty.wakeup().wait_for(0ns)) {
    }
    // The fake follows its event log from where it stands when it starts: write until it hears.
    do {
      std::ofstream("/.corvel-fake/zone-events.jsonl", std::ios::app)
          << R"({"zonename":"web","oldstate":"installed","newstate":"running"})" << "\n";
    } while (!dirty.wakeup().wait_for(200ms));
  };
  // The event at 10.1 s is found by the look at 10.5 s.
  heartbeater.run(steered(clock, 11s, {{10'100ms, a_zone_event}}));
  EXPECT_THAT(sink->statuses, ElementsAre(0, 10'500));
  // One call means the tool kept running and was not started anew for each line.
  EXPECT_THAT(fake_calls("zoneevent"), ElementsAre(R"(["-i", "talvor"])"));
}

TEST(ZoneeventWatcher, StartsTheToolAgainThirtySecondsAfterEveryStop) {
  ::setenv("CORVEL_TEST_LOG", "corveld_cn_platform::cn_status::watchers=warn", 1);
  init_logging("CORVEL_TEST_LOG", "off");
  ::testing::internal::CaptureStderr();
  {
    // A line that is not UTF-8, then a tool that exits at once; the third start is cancelled.
    corvel::testing::fail_fake(
        {.tool = "zoneevent", .code = 0, .stdout_text = "\n", .binary = true});
    corvel::testing::fail_fake({.tool = "zoneevent", .code = 0});
    const DirtyFlag dirty;
    // These three are used by the pause on the watcher's thread. They are declared before the
    // watcher so that its destructor, which waits for that thread, runs while they still exist.
    Wakeup paused;
    std::vector<Duration> delays;
    std::mutex lock;
    const auto watcher =
        ZoneeventWatcher::spawn_with_bin(dirty, "/usr/vm/sbin/zoneevent", [&](Duration delay) {
          // The watcher's thread writes the list while the test reads it, so both take the lock.
          const std::lock_guard held(lock);
          delays.push_back(delay);
          paused.signal();
          // The first pause returns true and the tool is started again; the second returns false
          // and ends the task.
          return delays.size() < 2;
        });
    paused.wait();
    paused.wait();
    // Declared after the watcher, so the lock is released before the destructor waits for the
    // thread, which might otherwise need it.
    const std::lock_guard held(lock);
    EXPECT_THAT(delays, ElementsAre(30s, 30s));
    EXPECT_TRUE(dirty.take());  // the empty line before the bad one
  }
  {
    Wakeup paused;
    const auto missing =
        ZoneeventWatcher::spawn_with_bin(DirtyFlag(), "/usr/vm/sbin/nonesuch", [&](Duration) {
          paused.signal();
          return false;
        });
    // Waits until a start has failed and been logged, so that leaving the block does not stop the
    // watcher before it tried.
    paused.wait();
  }
  // Both watchers have ended with their blocks, so nothing writes to the log any more.
  const auto log = ::testing::internal::GetCapturedStderr();
  init_logging("CORVEL_TEST_LOG_UNSET", "off");
  // One line for the bad text and one for the missing program; the tool that exits with 0 logs
  // nothing at this level.
  EXPECT_EQ(std::ranges::count(log, '\n'), 2) << log;
  EXPECT_THAT(log, ::testing::HasSubstr("zoneevent read error; restarting error="));
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "failed to spawn zoneevent; retrying bin=/usr/vm/sbin/nonesuch error="));
}

TEST(Heartbeater, AHungBmcIsCutOffAndTheHeartbeatsGoOn) {
  corvel::testing::fail_fake(
      {.tool = "ipmitool", .prefix = {"mc", "info"}, .times = 3, .sleep_seconds = 60});
  // The steered clock stands still while the fake tool hangs in real time, so the beats and posts
  // below keep their exact times.
  ManualClock clock;
  auto sink = std::make_shared<RecordingSink>(clock);
  // The limit of 200 ms cuts off a tool that would sleep for 60 s. It is real time, and short so
  // that the test stays quick.
  Heartbeater heartbeater = std::move(
      Heartbeater(sink, std::move(collector(clock).with_ipmi_tool(std::make_shared<IpmiTool>(
                            "/usr/sbin/ipmitool", IpmiLimits{.subcommand = 200ms}))))
          .with_clock(clock));
  // The mark falls exactly on a look, which takes it at once: the post comes at 7 s and not half a
  // second later.
  heartbeater.run(steered(clock, 12s, {{7s, [&] { heartbeater.dirty_flag().mark(); }}}));
  EXPECT_THAT(sink->statuses, ElementsAre(0, 7'000));
  EXPECT_THAT(sink->heartbeats, ElementsAre(0, 5'000, 10'000));
  // Clears what is left of the three faults, which would otherwise reach the next test.
  corvel::testing::set_fake_state("faults", "[]");
}

}  // namespace
}  // namespace corvel::cn_platform
