/*
 * Tests the parts that deal with the running system: whole-file writes and locks, child processes,
 * bounded parallel work and polling. The process tests start real shells and small tools, and
 * learn process numbers from what the children print, so that they can ask the kernel afterwards
 * who is still there. Their time limits are mostly generous and serve to end a hung run; where the
 * deadline itself is tested it is short. The polling tests at the end run on a manual clock, so
 * their seconds cost no real time and the number of looks is exact.
 */
#include <atomic>
#include <csignal>
#include <latch>
#include <set>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/fan_out.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-base/private_file.hpp"
#include "corvel-base/process.hpp"

namespace corvel {
namespace {

namespace fs = std::filesystem;

// A writer's content is one letter repeated, so a mixture of two writers could not equal a run of
// its own first byte. Whichever write came last, a reader must see one of them whole.
TEST(File, RacingWritersLeaveOneWholePrivateFile) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "config.json";
  run_bounded(16, 8, [&](size_t i) {
    EXPECT_TRUE(write_atomic(path, std::string(100'000, static_cast<char>('a' + i)), OWNER_ONLY));
    const auto seen = read_file(path).value();
    EXPECT_TRUE(seen == std::string(100'000, seen.at(0)));
  });

  EXPECT_EQ(fs::status(path).permissions(), fs::perms(OWNER_ONLY));
  // A single entry means that none of the writers left its temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(File, ExclusiveCreateFollowsNoLink) {
  const auto dir = TempDir::create().value();
  // The link dangles: a create that followed it would succeed and make `target`, so both the
  // EEXIST and the absence of `target` are checked.
  fs::create_symlink(dir.path() / "target", dir.path() / "key");
  const auto written = write_private_file(dir.path() / "key", Secret("secret"), "the key");
  EXPECT_TRUE(is_os_error(written.error(), EEXIST));
  EXPECT_THAT(written.error().joined(),
              ::testing::StartsWith(
                  fmt::format("create {} for the key; it must not exist", dir.path() / "key")));
  EXPECT_FALSE(path_exists(dir.path() / "target"));
  // The content written beside the name goes with the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(File, AWriteInTwoStepsLeavesTheOldFileUntilItIsCommitted) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "config.json";
  ASSERT_TRUE(write_atomic(path, "old"));
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      found.insert(entry.path().filename());
    return found;
  };

  {
    // Prepared and dropped without a commit: the old content must stay, and nothing may be left
    // beside it.
    auto dropped = AtomicWrite::prepare(path, OWNER_ONLY, 1 << 20).value();
  }
  EXPECT_EQ(read_file(path).value(), "old");
  EXPECT_EQ(names(), std::set<std::string>{"config.json"});

  ASSERT_TRUE(AtomicWrite::prepare(path, OWNER_ONLY, 1 << 20).value().commit("new"));
  EXPECT_EQ(read_file(path).value(), "new");

  // Just the first name has the full form, this file's name followed by sixteen lowercase hex
  // digits and `.tmp`. Uppercase digits, no digits, or another file's name make it somebody
  // else's.
  for (const auto* name : {"config.json.0123456789abcdef.tmp", "config.json.0123456789ABCDEF.tmp",
                           "config.json.tmp", "other.json.0123456789abcdef.tmp"}) {
    ASSERT_TRUE(write_atomic(dir.path() / name, "left"));
  }
  // It takes the matching sibling although that was written a moment ago; the cleanup that comes
  // with a write, tested next, spares fresh ones.
  remove_stale_siblings(path);
  EXPECT_EQ(names(), (std::set<std::string>{"config.json", "config.json.0123456789ABCDEF.tmp",
                                            "config.json.tmp", "other.json.0123456789abcdef.tmp"}));
}

TEST(File, AWriteRemovesOnlyTheSiblingsThatKilledWritesLeft) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "plan.toml";
  const auto sibling = [&](std::string_view hex, bool aged) {
    const Path left = dir.path() / fmt::format("plan.toml.{}.tmp", hex);
    EXPECT_TRUE(write_atomic(left, "half"));
    // The time stamp is moved back to twice the age from which a sibling counts as abandoned,
    // which spares the test the wait.
    if (aged) fs::last_write_time(left, fs::file_time_type::clock::now() - 2 * ABANDONED_AFTER);
    return left;
  };
  const Path killed = sibling("0123456789abcdef", true);
  const Path fresh = sibling("1111111111111111", false);
  const Path held = sibling("2222222222222222", true);
  const Path other = sibling("0123456789ABCDEF", true);
  // The lock lives as long as this descriptor, which must stay open across the write below. A
  // flock belongs to the open file and not to the process, so it also stands against another open
  // made by this same program.
  const Descriptor writer(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);

  ASSERT_TRUE(write_atomic(path, "whole"));
  EXPECT_FALSE(fs::exists(killed));
  // Each is kept for its own reason: too young, locked by a writer, or not of the lowercase form.
  for (const auto& kept : {fresh, held, other}) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_EQ(read_file(path).value(), "whole");
}

TEST(File, AReadTakesOnlyARegularFileOfItsSize) {
  const auto dir = TempDir::create().value();
  const Path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Path small = dir.path() / "small";
  ASSERT_TRUE(write_atomic(small, "12345"));

  // None of these may block, or read until the memory runs out.
  for (const Path& path : {fifo, Path("/dev/zero"), dir.path()}) {
    EXPECT_EQ(read_file(path).error().message(), "it is not a regular file") << path;
    EXPECT_EQ(open_regular_file(path).error().message(), "it is not a regular file") << path;
  }
  // The limit itself is allowed: five bytes pass under a limit of 5 and fail under 4.
  EXPECT_EQ(read_file(small, 5).value(), "12345");
  EXPECT_EQ(read_all(open_regular_file(small).value().get()).value(), "12345");
  EXPECT_EQ(read_file(small, 4).error().message(), "the input is larger than 4 bytes");

  // A pipe has no size to ask for in advance, so the limit has to hold while reading. The writing
  // end stays open, too: the read must fail on the sixth byte and not wait for an end that does
  // not come.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Descriptor reader(ends[0]), writer(ends[1]);
  ASSERT_TRUE(write_all(writer.get(), "abcdef"));
  EXPECT_EQ(read_all(reader.get(), 5).error().message(), "the input is larger than 5 bytes");
}

TEST(File, ALockHasOneHolder) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "lock";
  {
    const auto held = FileLock::acquire(path).value();
    // The second attempt comes from the same process and is still turned away, after waiting up to
    // 30ms. It yields a false value, not an error: a lock held elsewhere is an expected answer.
    EXPECT_FALSE(FileLock::try_acquire(path, 30ms).value());
  }
  EXPECT_TRUE(FileLock::try_acquire(path).value());
}

TEST(Process, FeedsAndDrainsMoreThanAPipeHolds) {
  const std::string input(4 << 20, 'x');
  // The child fills standard error before `cat` reads any input. A run that first wrote all its
  // input and only then read would wait for the child while the child waited for it.
  const auto output = run_process({.argv = {"sh", "-c", "head -c 200000 /dev/zero >&2; cat"},
                                   .input = input,
                                   .timeout = 60s})
                          .value();
  EXPECT_TRUE(output.out == input);
  EXPECT_EQ(output.err.size(), 200'000);
}

TEST(Process, SurvivesAChildThatDoesNotRead) {
  // The child exits with most of the 4 MiB unread, so writing to it breaks off. That must neither
  // end this program by SIGPIPE nor hide the child's own exit status.
  const auto output = run_process(
      {.argv = {"sh", "-c", "exit 3"}, .input = std::string(4 << 20, 'x'), .timeout = 60s});
  EXPECT_EQ(output.value().status.to_string(), "exit status: 3");
}

TEST(Process, ReportsLinesAndKillsAtTheDeadline) {
  std::vector<std::string> heard;
  // The backslashes shrink on the way: four in the source are two in the string and one after the
  // shell's double quotes, which printf turns into a line feed. `half` has none and is still heard
  // once the output ends.
  const ProcessSpec spec{
      .argv = {"sh", "-c", "printf \"$WORD\\\\nhalf\"; exec sleep 60"},
      .env = {{"WORD", "whole"}},
      .on_line = [&](Stream, std::string_view line) { heard.emplace_back(line); },
      .timeout = 1s,
  };
  // Because of `exec`, sleep takes over the shell's process, so the kill at the deadline reaches
  // it and no other process is left holding the pipe.
  const auto output = run_process(spec).value();
  EXPECT_TRUE(output.timed_out);
  EXPECT_EQ(output.status.to_string(), "signal: 9 (SIGKILL)");
  EXPECT_THAT(heard, testing::ElementsAre("whole", "half"));
}

TEST(Process, KeepsAtMostItsLimitOfEachOutput) {
  // Endless standard output is stopped at the limit; standard error keeps its last bytes.
  const auto endless = run_process({.argv = {"yes"}, .timeout = 60s, .max_kept = 1 << 20}).value();
  EXPECT_TRUE(endless.overflowed);
  EXPECT_FALSE(endless.timed_out);
  EXPECT_EQ(endless.status.to_string(), "signal: 9 (SIGKILL)");
  EXPECT_EQ(endless.out.size(), 1 << 20);

  const auto noisy = run_process({.argv = {"sh", "-c",
                                           "head -c 3000000 /dev/zero >&2; echo end >&2; "
                                           "printf ok; exit 4"},
                                  .timeout = 60s,
                                  .max_kept = 1000})
                         .value();
  // The two outputs are treated differently: too much on standard error marks it truncated and
  // lets the child go on to its own exit status.
  EXPECT_FALSE(noisy.overflowed);
  EXPECT_TRUE(noisy.err_truncated);
  EXPECT_EQ(noisy.status.to_string(), "exit status: 4");
  EXPECT_EQ(noisy.out, "ok");
  EXPECT_EQ(noisy.err.size(), 1000);
  // The last 1000 bytes are 996 zeros and the four of "end\n", so the bytes just before the text
  // are zeros.
  EXPECT_TRUE(noisy.err.ends_with(std::string(4, '\0') + "end\n"));

  const auto exact =
      run_process({.argv = {"printf", "12345"}, .timeout = 60s, .max_kept = 5}).value();
  // Filling the limit exactly, 5 bytes of 5, is not an overflow.
  EXPECT_FALSE(exact.overflowed);
  EXPECT_EQ(exact.out, "12345");
}

// A run that names no time limit does not compile.
static_assert(!std::is_default_constructible_v<TimeLimit>);
static_assert(!std::is_default_constructible_v<ProcessSpec>);

TEST(Process, CutsALongLineAndDropsItsRestUpToTheLineFeed) {
  // The mark comes on top of the limit: 1000 bytes of the line, then the mark.
  const std::string cut = std::string(1000, 'a') + std::string(LINE_CUT_MARK);
  const struct {
    std::string script;
    bool keep;
    std::vector<std::string> heard;
    bool timed_out;
  } cases[] = {
      // A line of exactly the limit is whole; one longer is heard once, cut and marked.
      {"head -c 1000 /dev/zero | tr '\\0' a; echo; head -c 300000 /dev/zero | tr '\\0' a; "
       "printf '\\nnext\\nlast'",
       false,
       {std::string(1000, 'a'), cut, "next", "last"},
       false},
      // One endless line holds no more than the limit until the deadline, kept or not.
      {"echo first; tr '\\0' a < /dev/zero", false, {"first", cut}, true},
      {"echo first; tr '\\0' a < /dev/zero >&2", true, {"first", cut}, true},
  };
  // The endless line is kept on standard error but not on standard output: kept standard output
  // would be stopped at `max_kept`, before the deadline that these two cases are meant to reach.
  for (const auto& [script, keep, heard, timed_out] : cases) {
    std::vector<std::string> lines;
    const auto output =
        run_process({.argv = {"sh", "-c", script},
                     .on_line = [&](Stream, std::string_view line) { lines.emplace_back(line); },
                     .keep_output = keep,
                     .timeout = 1s,
                     .max_kept = 4096,
                     .max_line = 1000})
            .value();
    EXPECT_EQ(lines, heard) << script;
    EXPECT_TRUE(output.line_cut) << script;
    EXPECT_EQ(output.timed_out, timed_out) << script;
    // With `keep_output` off both strings stay empty, though the lines were still delivered.
    EXPECT_LE(std::max(output.out.size(), output.err.size()), keep ? 4096 : 0) << script;
  }
}

// A signal without a known name, such as 40, is given by number alone, and a status with neither
// code nor signal reads as running.
TEST(Process, StatusTexts) {
  const struct {
    ExitStatus status;
    std::string_view text;
  } cases[] = {
      {{.code = 1}, "exit status: 1"},
      {{.signal = SIGKILL}, "signal: 9 (SIGKILL)"},
      {{.signal = SIGSEGV, .core_dumped = true}, "signal: 11 (SIGSEGV) (core dumped)"},
      {{.signal = 40}, "signal: 40"},
      {{}, "running"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status.to_string(), text);
}

// Signal 0 delivers nothing and just asks whether the process exists. A child that has ended but
// not been waited for still exists in this sense, so ESRCH means that it was reaped as well.
bool reaped(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(Process, ACancelKillsTheChildAloneAndReapsIt) {
  // The child starts a grandchild, says both their numbers, then waits; so does one that has
  // already closed its outputs, which the run can only wait for.
  for (const std::string script : {"sleep 60 & echo $$ $!; exec sleep 60",
                                   "sleep 60 & echo $$ $! >&2; exec >&- 2>&-; exec sleep 60"}) {
    // `$$` is the shell's number, which `exec` keeps, and `$!` that of the background sleep. The
    // latter inherited the output pipes and holds them open, so a run that waited for the end of
    // output after the kill would stay for the full 60 seconds.
    const CancelToken cancel;
    std::vector<pid_t> pids;
    const auto output = run_process({.argv = {"sh", "-c", script},
                                     .on_line =
                                         [&](Stream, std::string_view line) {
                                           std::istringstream words{std::string(line)};
                                           for (pid_t pid; words >> pid;) pids.push_back(pid);
                                           cancel.cancel();
                                         },
                                     .timeout = 60s,
                                     .cancel = cancel})
                            .value();
    EXPECT_TRUE(output.cancelled);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.status.to_string(), "signal: 9 (SIGKILL)");
    // Fatal, because the lines below index the list and send signals to what is in it.
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(reaped(pids[0]));
    // The kill is a check and a cleanup in one: it succeeds only if the grandchild still exists,
    // and ends it.
    EXPECT_EQ(::kill(pids[1], SIGKILL), 0) << "the grandchild was killed too";
  }
}

TEST(Process, AChildOfItsOwnGroupLeadsItAndACancelEndsTheWholeGroup) {
  const CancelToken cancel;
  pid_t started = 0;
  std::vector<pid_t> said;
  const auto output = run_process({.argv = {"sh", "-c", "sleep 60 & echo $$ $!; exec sleep 60"},
                                   .on_line =
                                       [&](Stream, std::string_view line) {
                                         std::istringstream words{std::string(line)};
                                         for (pid_t pid; words >> pid;) said.push_back(pid);
                                         cancel.cancel();
                                       },
                                   .timeout = 60s,
                                   .cancel = cancel,
                                   .own_group = true,
                                   .on_start = [&](int pid) { started = pid; }})
                          .value();
  EXPECT_TRUE(output.cancelled);
  ASSERT_EQ(said.size(), 2);
  // The number given to `on_start` is the one the shell prints for itself, and as the leader's
  // number it also names the group.
  EXPECT_EQ(started, said[0]);
  EXPECT_NE(::getpgid(0), started) << "the child's group is not ours";
  // The grandchild got SIGKILL with its group; once its parent is gone, init reaps it.
  for (int i = 0; i < 200 && ::kill(-started, 0) == 0; ++i) ::usleep(10'000);
  EXPECT_TRUE(::kill(-started, 0) != 0 && errno == ESRCH) << "the group is gone";
}

TEST(Process, AFiredTokenStopsARunAtOnceAndALongChildReportsUntilThen) {
  // This token fires before the run begins, so there is no later event to wake it; the run has to
  // look at the token's state itself.
  const CancelToken fired;
  fired.cancel();
  EXPECT_TRUE(
      run_process({.argv = {"sleep", "60"}, .timeout = 60s, .cancel = fired}).value().cancelled);

  const CancelToken cancel;
  int ticks = 0;
  const auto output = run_process({.argv = {"sh", "-c", "while :; do echo tick; sleep 0.01; done"},
                                   .on_line =
                                       [&](Stream, std::string_view line) {
                                         EXPECT_EQ(line, "tick");
                                         if (++ticks == 3) cancel.cancel();
                                       },
                                   .keep_output = false,
                                   .timeout = 60s,
                                   .cancel = cancel})
                          .value();
  EXPECT_TRUE(output.cancelled);
  // At least three, not exactly: lines that had already arrived when the token fired may still be
  // delivered.
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(output.out, "");
}

TEST(Process, AChildLeftAtItsDeadlineRunsOnAndIsReapedLater) {
  const auto output = run_process({.argv = {"sh", "-c", "echo $$; exec sleep 60"},
                                   .timeout = 200ms,
                                   .at_deadline = AtDeadline::Leave})
                          .value();
  EXPECT_TRUE(output.timed_out && output.left_running);
  EXPECT_EQ(output.status.to_string(), "running");
  // stoi stops at the line feed, so the output needs no trimming.
  const pid_t pid = std::stoi(output.out);
  // The count covers the whole process, so 1 also means that no earlier test left a child running.
  EXPECT_EQ(children_left_running(), 1);
  // Still alive after the run returned. It is fatal otherwise, as the number is about to be sent a
  // signal.
  ASSERT_EQ(::kill(pid, 0), 0);

  ::kill(pid, SIGTERM);
  // Reaping happens after the child's end and not at a known moment, so the test looks every 10ms
  // for up to ten seconds.
  EXPECT_TRUE(poll_until(system_clock(), {10ms, 10s}, [&]() -> Result<bool> {
                return children_left_running() == 0 && reaped(pid);
              }).value());
}

TEST(Process, ADetachedChildIsReapedWhenItEnds) {
  const auto dir = TempDir::create().value();
  const auto pid_file = dir.path() / "pid";
  ASSERT_TRUE(spawn_detached({"sh", "-c", fmt::format("echo $$ > {}", pid_file.string())}));
  pid_t pid = 0;
  EXPECT_TRUE(poll_until(system_clock(), {10ms, 10s}, [&]() -> Result<bool> {
                const auto text = read_file_if_exists(pid_file).value_or(std::nullopt);
                // The shell creates the file before `echo` fills it, so a missing, empty or
                // partial number means look again; the line feed is written last and marks it
                // complete.
                if (!text || !text->ends_with('\n')) return false;
                pid = std::stoi(*text);
                return reaped(pid);
              }).value());
}

TEST(HostGate, StaysShutOnThisMachineWhateverTheEnvironmentSays) {
  ::setenv("CORVEL_STANDIN", "guess", 1);
  // Called while the variable is set, and the variable is removed before any assertion, so a
  // failure does not leave it to later tests.
  const auto gate = open_host();
  ::unsetenv("CORVEL_STANDIN");
  ASSERT_FALSE(gate);
  EXPECT_TRUE(gate.error().find<NotTheHost>());
  EXPECT_EQ(gate.error().message(),
            "refusing host work: this is neither a global zone of the platform nor the stand-in "
            "host");
}

TEST(Process, AChildHoldsOnlyTheStandardDescriptors) {
  // Opened the way a library may: without close-on-exec, as a socket and as a file.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  const int file = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(socket, 0);
  ASSERT_GE(file, 0);
  // The shell's own test opens nothing, so it sees exactly what the child was given.
  const std::string script = fmt::format(
      "exec >&2; for fd in {} {}; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; true", socket, file);
  // The script sends its findings to standard error, which is captured in both rounds, so the
  // check works even when standard output is inherited. Nothing found means an empty string.
  for (const Sink sink : {Sink::Capture, Sink::Inherit}) {
    const auto output = run_process(
        {.argv = {"sh", "-c", script}, .out = sink, .err = Sink::Capture, .timeout = 60s});
    EXPECT_EQ(output.value().err, "");
  }
  ::close(socket);
  ::close(file);
}

// A program that cannot be started makes the run itself fail with the system's code, rather than
// yield an output with an exit status.
TEST(Process, AMissingProgramIsAnError) {
  EXPECT_TRUE(
      is_os_error(run_process({.argv = {"no-such-program"}, .timeout = 60s}).error(), ENOENT));
}

TEST(FanOut, OverlapsUpToItsLimitAndKeepsOrder) {
  // The first three tasks wait for one another here, so the test would hang if fewer than three
  // ran at a time; the counter checks the other side, that no more than three do.
  std::latch three_at_once(3);
  std::atomic<int> running = 0;
  const auto results = fan_out(std::vector{0, 1, 2, 3, 4, 5}, 3, [&](int n) -> Result<int> {
    EXPECT_LE(++running, 3);
    if (n < 3) three_at_once.arrive_and_wait();
    --running;
    // An ordinary exception becomes the error of its own slot: task 4 fails, while task 5 still
    // returns 50. Results are found by the position of their input, whatever order the tasks ended
    // in.
    if (n == 4) throw std::runtime_error("boom");
    return n * 10;
  });
  EXPECT_EQ(results[4].error().message(), "task 4 panicked with message \"boom\"");
  EXPECT_EQ(results[5].value(), 50);
}

TEST(FanOut, RunningOutOfMemoryOnAnyThreadIsThrownOnTheCallersOnceAllHaveEnded) {
  std::atomic<int> ended = 0;
  const auto tasks = [&](size_t n) {
    // Counted before the throw, so that 4 means every task ran although one of them failed.
    ++ended;
    if (n == 2) throw std::bad_alloc();
  };
  EXPECT_THROW(run_bounded(4, 4, tasks), std::bad_alloc);
  EXPECT_EQ(ended, 4);
}

TEST(Poll, GivesUpOnlyAfterALastLook) {
  ManualClock clock;
  int looks = 0;
  // The condition is false at every look. With a pace of 2s and a limit of 5s the looks fall at 0,
  // 2, 4 and 6s: the one at 6s is past the limit and is still made.
  const auto done = poll_until(clock, {2s, 5s}, [&]() -> Result<bool> { return ++looks < 0; });
  EXPECT_FALSE(done.value());
  EXPECT_EQ(looks, 4);
}

TEST(Poll, ALoopOfTheCallersKeepsThePaceAndTheTimeOut) {
  ManualClock clock;
  Poller poller(clock, {2s, 5s});
  // Starts at 1 for the look a caller makes before its first wait. Three waits return true, at 2,
  // 4 and 6s; the fourth returns false without moving the clock.
  int looks = 1;
  while (poller.wait().value()) ++looks;
  EXPECT_EQ(looks, 4);
  EXPECT_EQ(clock.monotonic(), 6s);
}

TEST(Poll, StallsOnlyWhenMoreThanTheLimitHasPassedSinceTheLastProgress) {
  // A gap equal to the limit is not yet a stall. Without progress 4s passes and 6s stalls; with
  // progress at 4s, 8s passes and 10s stalls. Progress at 2s as well changes nothing, since the
  // latest counts.
  const struct {
    std::vector<Duration> progress;
    Duration stalled_at;
  } cases[] = {{{}, 6s}, {{4s}, 10s}, {{2s, 4s}, 10s}};
  for (const auto& [progress, stalled_at] : cases) {
    ManualClock clock;
    Poller poller(clock, {.interval = 2s, .stall_limit = 4s});
    const auto done = poller.until([&]() -> Result<bool> {
      if (std::ranges::find(progress, clock.monotonic()) != progress.end()) poller.progressed();
      return poller.stalled();
    });
    EXPECT_TRUE(done.value());
    EXPECT_EQ(clock.monotonic(), stalled_at);
  }
}

TEST(Poll, PausesAsToldAndStopsWhenThePauseFails) {
  ManualClock clock;
  std::vector<std::string> course;
  // With `pause_first` the pause comes before the first look. The third entry in the course is the
  // second pause, which fails, and its error becomes the result of the poll.
  const PollOptions options{.interval = 2s, .pause_first = true, .pause = [&]() -> Result<> {
                              course.emplace_back("pause");
                              if (course.size() == 3) return fail("cut short");
                              return {};
                            }};
  const auto done = poll_until(clock, options, [&]() -> Result<bool> {
    course.emplace_back("look");
    return false;
  });
  EXPECT_EQ(done.error().message(), "cut short");
  EXPECT_EQ(course, (std::vector<std::string>{"pause", "look", "pause"}));
  // The caller's pause stands in for the wait on the clock, so no time has passed.
  EXPECT_EQ(clock.monotonic(), 0s);
}

}  // namespace
}  // namespace corvel
