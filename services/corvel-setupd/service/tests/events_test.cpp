#include "corvel-setupd/service/events.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd {
namespace {

TEST(EventLog, AFreshLogIsEmptyAndAwaitsApproval) {
  const EventLog log(std::nullopt);
  const auto page = log.since(0);
  EXPECT_TRUE(page.events.empty());
  EXPECT_EQ(page.next_offset, 0u);
  EXPECT_EQ(page.state, InstallState::AwaitingApproval);
}

TEST(EventLog, PushSplitsLinesAndSinceReadsFromAnOffset) {
  EventLog log(std::nullopt, system_clock());
  log.push("");
  log.push("one\n\ntwo\r\n");
  log.push_line("  three");
  const auto all = log.since(0);
  ASSERT_EQ(all.events.size(), 4u);
  EXPECT_EQ(all.events[1].line, "");
  EXPECT_EQ(all.events[2].line, "two");
  EXPECT_EQ(all.events[3].line, "  three");
  EXPECT_EQ(all.events[3].offset, 3u);
  EXPECT_EQ(log.since(3).events.size(), 1u);
  EXPECT_TRUE(log.since(99).events.empty());
  EXPECT_EQ(log.since(99).next_offset, 4u);
}

TEST(EventLog, TimesEndInTheZeroOffsetAndShowAFractionOnlyWhenThereIsOne) {
  ManualClock clock(Time::from_unix(1'767'225'600));
  EventLog log(std::nullopt, clock);
  log.push_line("a");
  clock.sleep(250ms);
  log.push_line("b");
  const auto page = log.since(0);
  EXPECT_EQ(page.events[0].at, "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(page.events[1].at, "2026-01-01T00:00:00.250+00:00");
}

TEST(EventLog, ReadsItsFileBackAndCarriesOnNumbering) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "apply.log";
  ASSERT_TRUE(write_atomic(path,
                           "2026-01-01T00:00:00+00:00 first line\n"
                           "no-space\n"
                           "\n"
                           " leading\r\n"
                           "2026-01-01T00:00:01+00:00   indented"));
  EventLog log(path);
  auto page = log.since(0);
  ASSERT_EQ(page.events.size(), 5u);
  EXPECT_EQ(page.events[0].at, "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(page.events[0].line, "first line");
  EXPECT_EQ(page.events[1].at, "");
  EXPECT_EQ(page.events[1].line, "no-space");
  EXPECT_EQ(page.events[2].line, "");
  EXPECT_EQ(page.events[3].at, "");
  EXPECT_EQ(page.events[3].line, "leading");
  EXPECT_EQ(page.events[4].line, "  indented");

  log.push_line("next");
  EXPECT_EQ(log.since(5).events.at(0).offset, 5u);
  EXPECT_TRUE(read_file(path).value().ends_with(" next\n"));
}

TEST(EventLog, AFailedAppendIsAWarningInMemoryBeforeItsLine) {
  const auto dir = TempDir::create().value();
  EventLog log(dir.path() / "missing" / "apply.log");
  log.push_line("Plan approved");
  const auto page = log.since(0);
  ASSERT_EQ(page.events.size(), 2u);
  EXPECT_TRUE(page.events[0].line.starts_with("warning: cannot append to ")) << page.events[0].line;
  EXPECT_EQ(page.events[1].line, "Plan approved");
  EXPECT_GE(page.events[0].at, page.events[1].at);
}

TEST(EventLog, ATransitionHappensOnceFromItsExpectedState) {
  EventLog log(std::nullopt);
  EXPECT_TRUE(log.transition(InstallState::AwaitingApproval, InstallState::Applying));
  EXPECT_FALSE(log.transition(InstallState::AwaitingApproval, InstallState::Applying));
  EXPECT_FALSE(log.transition(InstallState::Failed, InstallState::Applying));
  log.set_state(InstallState::Failed);
  EXPECT_TRUE(log.transition(InstallState::Failed, InstallState::Applying));
  EXPECT_EQ(log.state(), InstallState::Applying);
  EXPECT_TRUE(log.since(0).events.empty());
}

TEST(EventLog, AFileThatIsNotUtf8GivesAnEmptyLog) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "apply.log";
  ASSERT_TRUE(write_atomic(path, "2026 \xff\xfe\n"));
  EXPECT_TRUE(EventLog(path).since(0).events.empty());
}

}  // namespace
}  // namespace corvel::setupd
