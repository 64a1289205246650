/*
 * Runs real and scripted programs through Runner and run_process and checks how each ending is
 * reported: success, bad status, signal, failed start, cancellation, or a limit reached. fail_fake
 * arranges the next answer of a fake tool, chosen by the first arguments, and must come before the
 * run it is meant for. Runs come in two sorts: captured ones return the output and cap its size,
 * logged ones pass lines on and are bounded by time.
 */
#include "host-resources/cmd/run.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/log.hpp"
#include "support/standin.hpp"

namespace host_resources::cmd {
namespace {

using corvel::testing::fail_fake;
using namespace std::chrono_literals;
using testing::HasSubstr;

const Runner RUNNER{corvel::open_host().value()};
constexpr std::string_view ZFS = "/usr/sbin/zfs";

TEST(Runner, NamesTheCommandItsStatusAndItsTrimmedComplaint) {
  // No code is given here, and the fake then exits with status 1, as the expected message shows.
  fail_fake({.tool = "zfs",
             .prefix = {"destroy"},
             .stdout_text = "partial\n",
             .stderr_text = "   cannot destroy 'zones/a': dataset is busy\n"});
  const auto refused = RUNNER.run_cmd(ZFS, {"destroy", "-rf", "zones/a"});
  // The message joins program, arguments, status and trimmed stderr. What the tool wrote to
  // stdout, `partial`, is left out.
  EXPECT_EQ(refused.error().joined(),
            "/usr/sbin/zfs destroy -rf zones/a exited exit status: 1: cannot destroy 'zones/a': "
            "dataset is busy");

  // No arguments leave two blanks before "exited"; a signal is named.
  EXPECT_EQ(RUNNER.run_cmd("/bin/false", {}).error().joined(),
            "/bin/false  exited exit status: 1: ");
  fail_fake({.tool = "zfs", .prefix = {"list"}, .signal = SIGKILL});
  EXPECT_EQ(RUNNER.run_cmd_stdout(ZFS, {"list", "-H", "-o", "name", "zones"}).error().joined(),
            "/usr/sbin/zfs list -H -o name zones exited signal: 9 (SIGKILL): ");
}

TEST(Runner, JudgesByTheStatusAloneAndKeepsTheOutputAsWritten) {
  ASSERT_TRUE(RUNNER.run_cmd("/usr/sbin/zpool", {"create", "-f", "zones", "c1t0d0"}));
  EXPECT_EQ(RUNNER.run_cmd_stdout(ZFS, {"list", "-H", "-o", "name", "zones"}).value(), "zones\n");

  // A complaint on stderr with status 0 is still a success.
  fail_fake({.tool = "zfs", .prefix = {"snapshot"}, .code = 0, .stderr_text = "warning\n"});
  EXPECT_TRUE(RUNNER.run_cmd(ZFS, {"snapshot", "zones@s"}));

  fail_fake({.tool = "zfs", .prefix = {"list"}, .code = 0, .stdout_text = "a", .binary = true});
  // Bytes that are not valid UTF-8 come back as U+FFFD instead of failing the call.
  EXPECT_EQ(RUNNER.run_cmd_stdout(ZFS, {"list", "-H", "-o", "name", "zones"}).value(),
            "a\uFFFD\uFFFD\uFFFD(");

  // exec hands a nonzero status back as a value, so the caller can look at code and stderr itself;
  // run_cmd would turn it into an error.
  const auto missing = RUNNER.exec(ZFS, {"list", "-H", "-o", "name", "zones/none"}).value();
  EXPECT_EQ(missing.status.code, 1);
  EXPECT_THAT(missing.err, HasSubstr("dataset does not exist"));
}

TEST(Runner, AProgramThatCannotStartIsOnlyFalseForCmdOk) {
  // A missing program and a refusing one give the same false here, so a caller that must tell them
  // apart needs run_cmd or exec.
  EXPECT_FALSE(RUNNER.cmd_ok("/usr/sbin/nonesuch", {"x"}).value());
  EXPECT_FALSE(RUNNER.cmd_ok(ZFS, {"list", "-H", "-o", "name", "zones/none"}).value());
  const auto spawn = RUNNER.run_cmd("/usr/sbin/nonesuch", {"x"});
  EXPECT_THAT(spawn.error().joined(),
              testing::StartsWith("spawn /usr/sbin/nonesuch (run in the GZ)"));
  // The system error stays attached beneath the readable text, so callers can test for ENOENT
  // without parsing the message.
  EXPECT_TRUE(corvel::is_os_error(spawn.error(), ENOENT));
}

TEST(Runner, AToolThatReadsItsInputSeesItsEnd) {
  // With no arguments cat copies its input until the end, so it returns at once only if the runner
  // supplies an input that is already finished.
  EXPECT_EQ(RUNNER.run_cmd_stdout("cat", {}).value(), "");
}

TEST(Runner, LogsEachRunAtDebug) {
  ::setenv("CORVEL_TEST_LOG", "host_resources::cmd=debug", 1);
  // The variable is read during this call, so it has to be set first. It turns on debug for the
  // cmd target while the rest stays off.
  corvel::init_logging("CORVEL_TEST_LOG", "off");
  testing::internal::CaptureStderr();
  RUNNER.run_cmd("/bin/sh", {"-c", "echo out; echo 'err  ' >&2; exit 3"}).ignore();
  RUNNER.cmd_ok("/bin/true", {}).ignore();
  const auto logged = testing::internal::GetCapturedStderr();
  // An unset variable falls back to off, which keeps later tests quiet.
  corvel::init_logging("CORVEL_TEST_LOG_UNSET", "off");

  for (const auto* line :
       {"exec: /bin/sh -c echo out; echo 'err  ' >&2; exit 3\n", "/bin/sh exit: exit status: 3\n",
        "/bin/sh stdout: out\n", "/bin/sh stderr: err\n", "exec: /bin/true \n",
        "/bin/true exit: exit status: 0\n"})
    EXPECT_THAT(logged, HasSubstr(line));
  // Empty output gets no line at all, not an empty one.
  EXPECT_THAT(logged, testing::Not(HasSubstr("/bin/true stdout")));
}

/// The children of this process that have ended and not been reaped.
int zombies() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    // The stat line begins with pid, name, state and parent pid. Entries of /proc that are not
    // processes have no such line; the extraction fails and they are skipped.
    std::string pid, name, state, parent;
    if (stat >> pid >> name >> state >> parent && state == "Z" &&
        parent == std::to_string(getpid()))
      ++count;
  }
  return count;
}

TEST(Runner, ACancelledToolIsKilledAndReapedAndOneLeftAtItsDeadlineIsReapedLater) {
  // The tool would sleep 30 s and the timeout is 60 s, so an end after 300 ms can come only from
  // the cancel.
  fail_fake({.tool = "zfs", .prefix = {"list"}, .sleep_seconds = 30});
  const corvel::CancelToken cancel;
  // Declared after the token it uses, so the thread is joined before the token goes away.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancel.cancel();
  });
  const auto cancelled =
      corvel::run_process({.argv = {std::string(ZFS), "list", "-H", "-o", "name", "zones"},
                           .timeout = 60s,
                           .cancel = cancel})
          .value();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.status.to_string(), "signal: 9 (SIGKILL)");
  // Checked once without waiting: the killed child must be reaped before run_process returns.
  EXPECT_EQ(zombies(), 0);

  // The tool outlives the 100 ms timeout by about 0.9 s, long enough to be left running and short
  // enough to end during the poll below.
  fail_fake({.tool = "zfs", .prefix = {"list"}, .sleep_seconds = 1});
  const auto left =
      corvel::run_process({.argv = {std::string(ZFS), "list", "-H", "-o", "name", "zones"},
                           .timeout = 100ms,
                           .at_deadline = corvel::AtDeadline::Leave})
          .value();
  EXPECT_TRUE(left.left_running);
  // Here reaping happens after run_process has returned, so the check repeats until no child is
  // left over.
  EXPECT_TRUE(corvel::poll_until(corvel::system_clock(), {20ms, 20s}, [] -> corvel::Result<bool> {
                return corvel::children_left_running() == 0 && zombies() == 0;
              }).value());
}

/// Counts the lines of a logged step and keeps the longest, however many come.
struct CountingLog final : LineLog {
  size_t lines = 0;
  size_t longest = 0;
  void push_line(std::string_view line) override {
    ++lines;
    longest = std::max(longest, line.size());
  }
};

TEST(Runner, EveryKindOfRunEndsAtItsBoundWithItsOwnError) {
  // The runner's limits shortened to a second; the caps are the real ones.
  const Runner bounded = RUNNER.bounded_by(1s);
  // Captured output is held in memory, so the two flooding scripts hit the cap of 8388608 bytes (8
  // MiB) before the second is up. A logged run keeps nothing and meets only the time limit. exec
  // replaces the shell, so the limit falls on the tool itself.
  const struct {
    std::string_view script;
    std::string_view captured;
    std::string_view logged;
  } cases[] = {
      {"exec yes", "printed more than 8388608 bytes and was stopped", "ran longer than 1 second"},
      {"exec tr '\\0' a < /dev/zero", "printed more than 8388608 bytes and was stopped",
       "ran longer than 1 second"},
      {"exec sleep 60", "ran longer than 1 second and was stopped", "ran longer than 1 second"},
  };
  for (const auto& [script, captured, logged] : cases) {
    const auto output = bounded.run_output("/bin/sh", {"-c", std::string(script)});
    EXPECT_THAT(output.error().joined(), HasSubstr(captured)) << script;
    EXPECT_THAT(bounded.run_cmd_stdout("/bin/sh", {"-c", std::string(script)}).error().joined(),
                HasSubstr(captured))
        << script;
    // A probe that did not answer says so, never that what it asked of is not there.
    EXPECT_THAT(bounded.cmd_ok("/bin/sh", {"-c", std::string(script)}).error().joined(),
                HasSubstr(captured))
        << script;

    CountingLog log;
    const auto step =
        bounded.run_logged(log, "Copy the images", "/bin/sh", {"-c", std::string(script)});
    EXPECT_THAT(step.error().joined(), HasSubstr(fmt::format("Copy the images {}", logged)))
        << script;
    // The tr script writes one endless line with no newline. It has to reach the log in cut
    // pieces, each at most the maximum plus the mark.
    EXPECT_LE(log.longest, corvel::DEFAULT_MAX_LINE + corvel::LINE_CUT_MARK.size()) << script;
  }
}

TEST(Runner, AFailureQuotesTheTailOfWhatTheToolWrote) {
  const auto failed = RUNNER.run_output(
      "/bin/sh", {"-c", "head -c 1000000 /dev/zero | tr '\\0' x >&2; echo end >&2; exit 2"});
  const auto message = failed.error().joined();
  // A million bytes were written, yet the error stays below 5000 because only the end of stderr is
  // quoted.
  EXPECT_LT(message.size(), 5000u);
  // The final newline is still there: this message is not trimmed, unlike the one from run_cmd.
  EXPECT_TRUE(message.ends_with("xxxxend\n")) << message.substr(message.size() - 20);
}

}  // namespace
}  // namespace host_resources::cmd
