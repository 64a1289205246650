#include "corvel-setupd/service/install/genesis_group.hpp"

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"

namespace corvel::setupd {
namespace {

bool gone(int group) {
  return ::kill(-group, 0) != 0 && errno == ESRCH;
}

/// A child that leads a group of its own and runs on after its run returns.
int running_group() {
  int group = 0;
  const auto output = run_process({.argv = {"sleep", "30"},
                                   .timeout = std::chrono::milliseconds(10),
                                   .at_deadline = AtDeadline::Leave,
                                   .own_group = true,
                                   .on_start = [&](int pid) { group = pid; }});
  EXPECT_TRUE(output && output->left_running);
  return group;
}

TEST(GenesisGroup, AGroupOfThisBootIsEndedAndOneKeptInAnEarlierBootIsLeftAlone) {
  const auto dir = TempDir::create().value();
  const int group = running_group();
  ASSERT_GT(group, 1);

  // Kept by a clock whose boot is long past: the id may name another group by now.
  ManualClock earlier_boot(Time::from_unix(86'400));
  ASSERT_TRUE(genesis_group::keep(dir.path(), group, earlier_boot));
  ASSERT_TRUE(genesis_group::end_earlier(dir.path()));
  EXPECT_EQ(::kill(-group, 0), 0) << "left running";
  EXPECT_FALSE(path_exists(genesis_group::path_of(dir.path())));

  ASSERT_TRUE(genesis_group::keep(dir.path(), group));
  ASSERT_TRUE(genesis_group::end_earlier(dir.path()));
  EXPECT_TRUE(gone(group));
  EXPECT_FALSE(path_exists(genesis_group::path_of(dir.path())));
  // Nothing kept: nothing to end.
  EXPECT_TRUE(genesis_group::end_earlier(dir.path()));
}

}  // namespace
}  // namespace corvel::setupd
