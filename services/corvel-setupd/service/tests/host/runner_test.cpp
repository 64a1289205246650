#include "corvel-setupd/service/runner.hpp"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "corvel-setupd/service/events.hpp"

namespace corvel::setupd {
namespace {

const Runner RUNNER{open_host().value()};
constexpr std::string_view SH = "/bin/sh";

std::vector<std::string> lines_of(const EventLog& log) {
  std::vector<std::string> found;
  for (auto& event : log.since(0).events) found.push_back(std::move(event.line));
  return found;
}

TEST(Runner, ALoggedChildWhoseOutputIsNotUtf8IsReadToItsEnd) {
  EventLog log(std::nullopt);
  ASSERT_TRUE(RUNNER.run_logged(log, "Install the control plane", SH,
                                {"-c",
                                 "printf 'bad \\377\\376 bytes\\n'; seq 1 100000; "
                                 "echo \"colour $NO_COLOR\" >&2; printf 'last\\r\\n\\n'"}));
  const auto lines = lines_of(log);
  ASSERT_EQ(lines.size(), 100'005u);
  EXPECT_EQ(lines.front(), "==> Install the control plane");
  EXPECT_EQ(lines[1], "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
  EXPECT_EQ(lines[2], "1");
  EXPECT_EQ(lines[100'001], "100000");
  EXPECT_EQ(lines.back(), "<== Install the control plane done");
  EXPECT_NE(std::ranges::find(lines, "colour 1"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "last"), lines.end());
}

TEST(Runner, ALoggedStepThatFailsHasNoClosingLine) {
  struct Case {
    Arguments args;
    std::string_view message;
  };
  const Case cases[] = {
      {{"-c", "echo partial; exit 3"}, "Make the pool bootable failed (exit status: 3)"},
      {{"-c", "kill -9 $$"}, "Make the pool bootable failed (signal: 9 (SIGKILL))"},
  };
  for (const Case& c : cases) {
    EventLog log(std::nullopt);
    const auto run = RUNNER.run_logged(log, "Make the pool bootable", SH, c.args);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().joined(), c.message);
    EXPECT_EQ(lines_of(log).back().rfind("<== ", 0), std::string::npos);
  }

  EventLog log(std::nullopt);
  const auto missing = RUNNER.run_logged(log, "Mount the install media", "/no/such/tool", {});
  EXPECT_TRUE(missing.error().joined().starts_with("start /no/such/tool: "));
  EXPECT_EQ(lines_of(log), std::vector<std::string>{"==> Mount the install media"});
}

TEST(Runner, AFiredTokenEndsALoggedStep) {
  EventLog log(std::nullopt);
  CancelToken cancel;
  std::thread firing([&] {
    while (log.since(0).next_offset < 2) std::this_thread::yield();
    cancel.cancel();
  });
  const auto run =
      RUNNER.run_logged(log, "Copy the images", SH, {"-c", "echo started; sleep 60"}, {}, cancel);
  firing.join();
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().joined(), "Copy the images failed (signal: 9 (SIGKILL))");
}

TEST(Runner, CapturingRunsSayWhatFailed) {
  EXPECT_EQ(RUNNER.run_output(SH, {"-c", "echo a"}).value(), "a\n");
  EXPECT_EQ(RUNNER.run_output(SH, {"-c", "echo out; echo complaint >&2; exit 1"}).error().joined(),
            "/bin/sh -c echo out; echo complaint >&2; exit 1 failed (exit status: 1): complaint\n");
  EXPECT_EQ(RUNNER.run_output("/bin/false", {}).error().joined(),
            "/bin/false  failed (exit status: 1): ");
  EXPECT_EQ(
      RUNNER.run_quiet(SH, {"-c", "echo out; echo err >&2; kill -15 $$"}).error().joined(),
      "/bin/sh -c echo out; echo err >&2; kill -15 $$ failed (signal: 15 (SIGTERM)): out\nerr\n");
  EXPECT_TRUE(RUNNER.run_quiet("/bin/true", {}));
  EXPECT_TRUE(
      RUNNER.run_output("/no/such/tool", {}).error().joined().starts_with("start /no/such/tool: "));
}

TEST(Runner, RunCodeOutputLeavesTheVerdictToTheCaller) {
  const auto three = RUNNER.run_code_output(
      SH,
      {"-c",
       "head -c 200000 /dev/zero | tr '\\0' e >&2; read x; echo \"in=$x nc=$NO_COLOR\"; exit 3"});
  ASSERT_TRUE(three);
  EXPECT_EQ(three->code, 3);
  EXPECT_EQ(three->out, "in= nc=\n");
  EXPECT_EQ(three->err.size(), 200'000u);
  const auto killed = RUNNER.run_code_output(SH, {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->code, std::nullopt);
}

}  // namespace
}  // namespace corvel::setupd
