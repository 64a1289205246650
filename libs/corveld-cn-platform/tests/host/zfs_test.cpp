// The zfs runners and the pool statistics against the stand-in's fake zfs and zpool.
#include "corveld-cn-platform/vesprix/zfs.hpp"

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include "corvel-base/text.hpp"
#include "pool_stats_driver.hpp"
#include "support/standin.hpp"

namespace corvel::cn_platform {
namespace {

using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Shared by the tests here and by HeldSource, which forwards its calls to it.
const ZfsTool ZFS;

/// Two pools on three disks, with figures for their iostat.
void two_pools() {
  // The expected figures follow from these: zones with size 1000 and allocated 400 must list free
  // 600 and cap 40, and its read_ops of 5 is what the iostat and latency checks look for.
  set_fake_state("pools", R"({
      "zones": {"vdevs": ["mirror", "c1t0d0", "c1t1d0"], "spares": [], "props": {},
                "size": 1000, "allocated": 400,
                "iostat": {"read_ops": 5, "write_ops": 6, "total_wait_read": 70}},
      "data": {"vdevs": ["c2t0d0"], "spares": [], "props": {}, "size": 10, "allocated": 1}})");
  // zones has one child, so a plain listing of zones yields one row and a recursive one yields
  // two.
  set_fake_state("datasets", R"({
      "zones": {"type": "filesystem", "props": {"used": "400"}},
      "zones/a": {"type": "filesystem", "props": {}},
      "data": {"type": "filesystem", "props": {"used": "1"}}})");
}

/// The zombies among this process's children.
std::vector<std::string> zombie_children() {
  std::vector<std::string> zombies;
  DIR* proc = ::opendir("/proc");
  while (const dirent* entry = ::readdir(proc)) {
    // Process directories in /proc are named by their number, so other entries are passed over.
    if (!all_bytes(entry->d_name, is_digit)) continue;
    std::ifstream stat(fmt::format("/proc/{}/stat", entry->d_name));
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last ')'. A process that ended after readdir leaves the text empty,
    // finds no ')' and is skipped.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    const auto fields = split_whitespace(std::string_view(text).substr(close + 1));
    // After the name come the state and the parent's process id: "123 (zfs) Z 77 ..." counts when
    // this process is 77. Comparing the parent keeps other programs' zombies out of the result.
    if (fields.size() > 1 && fields[0] == "Z" && fields[1] == std::to_string(::getpid())) {
      zombies.emplace_back(entry->d_name);
    }
  }
  ::closedir(proc);
  return zombies;
}

// Compares whole log entries, so argv_json must match the fake's JSON down to the space after each
// comma. The log may already hold equal calls, which is why callers compare with an earlier count.
size_t calls_of(std::string_view tool, std::string_view argv_json) {
  return std::ranges::count(fake_calls(tool), argv_json);
}

/// Until the fake has logged one more call of `tool` with this argv than `before`, which it does
/// before it sleeps.
void await_call(std::string_view tool, std::string_view argv_json, size_t before) {
  while (calls_of(tool, argv_json) <= before) std::this_thread::sleep_for(10ms);
}

// Spelled as the fake logs it, since calls_of compares the text exactly.
constexpr std::string_view IOSTAT_ZONES = R"(["iostat", "-Hp", "-v", "zones"])";

TEST(RunCmd, ReturnsTheOutputAsWrittenOrTheFailureWithItsStatusAndComplaint) {
  EXPECT_EQ(run_cmd("/bin/true", {}).value(), "");
  // The output is not valid UTF-8 here. The run must still succeed, with U+FFFD in place of what
  // can't be decoded.
  fail_fake({.tool = "zfs", .prefix = {"list"}, .code = 0, .stdout_text = "a", .binary = true});
  EXPECT_EQ(run_cmd("/sbin/zfs", {"list", "-H", "-o", "name", "zones"}).value(),
            "a\uFFFD\uFFFD\uFFFD(");

  // Exit status 1 makes this a failure, and the message carries stderr's "bad" but not the "good"
  // from stdout.
  fail_fake({.tool = "zpool", .prefix = {"list"}, .stdout_text = "good\n", .stderr_text = "bad\n"});
  const auto failed = run_cmd_until("/sbin/zpool", {"list", "-H", "-o", "name"}, GiveUp::never());
  EXPECT_EQ(failed.error().joined(), "/sbin/zpool exited with status exit status: 1: bad\n");
  // The joined text is for people; callers tell the kinds of failure apart by the typed error,
  // which must survive inside it.
  EXPECT_TRUE(zfs_error_in(failed.error())->get_if<ZfsError::Exit>());

  // Both runners must report a failed start alike. Only the start of the message is compared, as
  // the rest is the system's own wording.
  for (const auto& ran :
       {run_cmd("/sbin/nonesuch", {}), run_cmd_until("/sbin/nonesuch", {}, GiveUp::never())}) {
    EXPECT_THAT(ran.error().joined(), ::testing::StartsWith("failed to spawn /sbin/nonesuch: "));
  }

  // More than a pipe holds, on both outputs at once.
  const auto big = run_cmd_until(
      "/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}, GiveUp::never());
  // A runner that read stdout to its end before touching stderr would hang: the shell blocks on
  // the full stderr pipe while it still holds stdout open. The size also shows that zero bytes
  // don't cut the output short.
  EXPECT_EQ(big.value().size(), 300'000u);
}

TEST(RunCmdUntil, AGiveUpKillsTheSleepingToolAndLeavesNoZombie) {
  two_pools();
  constexpr std::string_view ROOT_OF_ZONES =
      R"(["list", "-H", "-p", "-o", "name,used,avail,refer,type,mountpoint", "-t", "filesystem", )"
      R"("zones"])";
  // The sleep far outlasts the test's own steps, so the run ends by the kill and not by itself.
  fail_fake({.tool = "zfs", .prefix = {"list"}, .code = 0, .sleep_seconds = 60});
  auto [until, trigger] = give_up_signal();
  // The initialiser of `before` runs on this thread, ahead of root_dataset below. Counted inside
  // the new thread, it could already include the awaited call, and await_call would then loop
  // forever. The lambda is mutable so that it can move the trigger out of its capture.
  std::thread giver(
      [&, trigger = std::move(trigger), before = calls_of("zfs", ROOT_OF_ZONES)]() mutable {
        await_call("zfs", ROOT_OF_ZONES, before);
        // Moving the trigger into a local destroys it when the lambda returns, and that drop is
        // what gives up; pull() is not needed.
        auto dropped = std::move(trigger);
      });
  // Blocks until the other thread drops the trigger, so the giver has to be running by now.
  const auto ran = ZFS.root_dataset("zones", std::move(until));
  giver.join();
  EXPECT_EQ(ran.error().joined(),
            "/sbin/zfs was killed when its caller gave up; it exited with status signal: 9 "
            "(SIGKILL)");
  // The killed child must have been waited for by the time root_dataset returns, or it would show
  // up here.
  EXPECT_THAT(zombie_children(), ::testing::IsEmpty());

  // A signal that fired before the run began still starts the child, which is killed at once.
  auto [fired, gone] = give_up_signal();
  // Fires the signal explicitly, where the thread above did so by dropping its trigger.
  gone.pull();
  const auto late = run_cmd_until("/sbin/zpool", {"list", "-H", "-o", "name"}, std::move(fired));
  // Checks the kind of error and not its text; the text is printed if the kind is wrong.
  ASSERT_TRUE(zfs_error_in(late.error())->get_if<ZfsError::GaveUp>()) << late.error().joined();
}

TEST(ZfsTool, AnswersTheFivePoolSourcesFromTheFakesTools) {
  two_pools();
  const auto pools = ZFS.list_pools(GiveUp::never()).value();
  ASSERT_EQ(pools.size(), 2u);
  // The rows come back with data ahead of zones, though the state names zones first, so zones is
  // at index 1. Its cap is 400 of 1000, which is 40, and its free is 1000 - 400 = 600.
  EXPECT_EQ(record::Value(pools[1]).to_string(),
            R"({"allocated":"400","altroot":"-","cap":"40","free":"600","health":"ONLINE",)"
            R"("name":"zones","size":"1000"})");

  const auto root = ZFS.root_dataset("zones", GiveUp::never()).value();
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0]["used"].as_string(), "400");
  // The state gives zones no mountpoint; the value is the one made from its name.
  EXPECT_EQ(root[0]["mountpoint"].as_string(), "/zones");

  // The outer value() unwraps the Result and the inner one the optional. A pool that isn't there,
  // here "Data" with a capital, is an empty optional and not an error, so names are matched by
  // case.
  EXPECT_EQ(ZFS.paired_pool_row("data", GiveUp::never()).value().value()["size"].as_string(), "10");
  EXPECT_EQ(ZFS.paired_pool_row("Data", GiveUp::never()).value(), std::nullopt);

  const auto iostat = ZFS.iostat("zones", GiveUp::never()).value();
  ASSERT_EQ(iostat.size(), 3u);
  EXPECT_EQ(iostat[0].read_ops, 5u);
  EXPECT_EQ(iostat[2].name, "c1t1d0");
  EXPECT_EQ(ZFS.iostat_latency("zones", GiveUp::never()).value()[0], 5u);

  // Exit code 0 with a line that can't be read: the complaint must come from the parser, not from
  // the exit status. It is set after the good readings, which need the normal output.
  fail_fake({.tool = "zpool", .prefix = {"iostat"}, .code = 0, .stdout_text = "short\tline\n"});
  EXPECT_EQ(ZFS.iostat_latency("zones", GiveUp::never()).error().joined(),
            "unexpected output format: no iostat row for pool zones");

  // No snapshot in the state means an empty list and a successful call.
  const auto snapshots =
      ZFS.list_datasets_until({.dataset_kind = DatasetKind::Snapshot}, GiveUp::never());
  EXPECT_TRUE(snapshots && snapshots->empty());
  const auto all =
      ZFS.list_datasets_until({.dataset = "zones", .recursive = true}, GiveUp::never());
  EXPECT_EQ(all.value().size(), 2u);
  // Contains, because the log also holds the other zfs calls. `recursive` becomes -r ahead of the
  // dataset's name.
  EXPECT_THAT(fake_calls("zfs"),
              ::testing::Contains(
                  R"(["list", "-H", "-p", "-o", "name,used,avail,refer,type,mountpoint", "-t", )"
                  R"("filesystem", "-r", "zones"])"));
}

/// Forwards to the tools, but holds the thread of a run on `pool` after the tool has returned,
/// as a thread slow to collect its killed child would stand, until it is released.
class HeldSource final : public PoolSource {
 public:
  explicit HeldSource(std::string pool) : pool_(std::move(pool)) {}

  // The flag is set under the lock, so a thread about to wait either sees it or gets the
  // notification. It stays set, so later runs pass straight through and a second release does no
  // harm.
  void release() {
    const std::lock_guard held(lock_);
    released_ = true;
    changed_.notify_all();
  }

  /// What the held run returned, once it has.
  std::string held_outcome() {
    std::unique_lock held(lock_);
    changed_.wait(held, [&] { return outcome_.has_value(); });
    return *outcome_;
  }

  Result<std::vector<ZfsRow>> list_pools(GiveUp until) const override {
    return ZFS.list_pools(std::move(until));
  }
  Result<std::vector<ZfsRow>> root_dataset(std::string_view pool, GiveUp until) const override {
    return ZFS.root_dataset(pool, std::move(until));
  }
  Result<std::optional<ZfsRow>> paired_pool_row(std::string_view pool,
                                                GiveUp until) const override {
    return ZFS.paired_pool_row(pool, std::move(until));
  }
  Result<std::vector<PoolIostatRow>> iostat(std::string_view pool, GiveUp until) const override {
    // The tool runs before the lock is taken, so by the time an outcome is recorded the run has
    // returned, while release() and held_outcome() stay usable during it.
    auto rows = ZFS.iostat(pool, std::move(until));
    if (pool == pool_) {
      std::unique_lock held(lock_);
      outcome_ = rows ? "rows" : rows.error().joined();
      // Wakes held_outcome(). The wait that follows gives up the lock, so the outcome can be read
      // while this thread is held. Both sides share one condition variable, hence notify_all and a
      // predicate on each wait.
      changed_.notify_all();
      changed_.wait(held, [&] { return released_; });
    }
    return rows;
  }
  Result<PoolLatency> iostat_latency(std::string_view pool, GiveUp until) const override {
    return ZFS.iostat_latency(pool, std::move(until));
  }

 private:
  std::string pool_;
  // Mutable, along with the two members below, because iostat is const in the interface but must
  // lock, signal and record.
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  mutable std::optional<std::string> outcome_;
  bool released_ = false;
};

TEST(PoolStatsDriver, AnAbandonedRunBlocksItsPoolUntilItsThreadHasEnded) {
  two_pools();
  // The prefix names the pool and -v, so the iostat of data and the latency reading of zones are
  // not slowed.
  fail_fake({.tool = "zpool",
             .prefix = {"iostat", "-Hp", "-v", "zones"},
             .code = 0,
             .sleep_seconds = 60});
  // Declared before the driver, so it outlives it. The guard further down is destroyed first and
  // lets the held thread go before the driver is torn down.
  HeldSource source("zones");
  ManualClock clock;
  const PoolStatsIntervals every_10s{.of = {10s, 10s, 10s, 10s}};
  testing::PoolStatsDriver driver(
      source, clock, every_10s,
      [given_up = false, before = calls_of("zpool", IOSTAT_ZONES)](
          Command command, const std::optional<std::string>& pool,
          const auto& wait_for_end) mutable {
        // The exchange is reached only when command and pool match, so the first iostat of zones
        // uses up the one give-up, and later ones wait for their end like the rest.
        if (command == Command::ZpoolIostat && pool == "zones" && !std::exchange(given_up, true)) {
          // Gives up only once the tool has started, so that a running child is killed.
          await_call("zpool", IOSTAT_ZONES, before);
          return false;  // its limit has passed
        }
        wait_for_end();
        return true;
      });
  // Lets the held thread end, should an assertion leave the test early.
  const std::unique_ptr<HeldSource, void (*)(HeldSource*)> released(
      &source, [](HeldSource* held) { held->release(); });

  driver.round();
  // Blocks until the abandoned thread has recorded its result, which shows that the give-up
  // reached the tool.
  EXPECT_EQ(source.held_outcome(),
            "/sbin/zpool was killed when its caller gave up; it exited with status signal: 9 "
            "(SIGKILL)");
  EXPECT_THAT(zombie_children(), ::testing::IsEmpty());
  const auto first = driver.reader().latest();
  std::vector<std::string> failures;
  for (const auto& f : first->failures()) failures.push_back(f.command + ": " + f.failure.error);
  // The first failure is the limit, the second a consequence: the latency command is refused while
  // the thread of the one before it still stands. No 30 seconds pass, since the callback decides
  // when the limit is over.
  EXPECT_THAT(failures, ElementsAre("zpool iostat -v: zpool iostat -v did not finish within 30s",
                                    "zpool iostat -l: zpool iostat -l was not run: the one killed "
                                    "before it has not exited"));
  EXPECT_TRUE(first->pool("zones")->root_dataset_row);
  EXPECT_TRUE(first->pool("data")->iostat_rows);

  // While the abandoned thread stands, every command on its pool is refused; the other runs.
  clock.sleep(10s);
  driver.round();
  const auto second = driver.reader().latest();
  failures.clear();
  for (const auto& f : second->failures()) {
    failures.push_back(fmt::format("{} {}: {} ({})", f.pool.value_or("-"), f.command,
                                   f.failure.error, f.failure.consecutive));
  }
  // The number in brackets counts failures in a row for each command. zfs list worked in the first
  // round and stands at 1; the two iostat commands failed in both rounds and stand at 2.
  EXPECT_THAT(failures,
              ElementsAre("zones zfs list: zfs list was not run: the one killed before it has "
                          "not exited (1)",
                          "zones zpool iostat -v: zpool iostat -v was not run: the one killed "
                          "before it has not exited (2)",
                          "zones zpool iostat -l: zpool iostat -l was not run: the one killed "
                          "before it has not exited (2)"));
  EXPECT_FALSE(second->pool("data")->iostat_failure);

  // Once it has ended, the pool's commands run again and its records clear.
  source.release();
  // Must follow release(), or the held thread could not end, and must precede the round, or the
  // pool might still be refused.
  driver.wait_for_abandoned();
  clock.sleep(10s);
  driver.round();
  EXPECT_TRUE(driver.reader().latest()->failures().empty());
  EXPECT_EQ(driver.reader().latest()->pool("zones")->latency.value()[0], 5u);
  EXPECT_FALSE(driver.reader().latest()->is_stale(clock));
}

}  // namespace
}  // namespace corvel::cn_platform
