/*
 * Drives the dirty flag and the zone folder watcher without real delays. The watcher takes a pause
 * function, and `Polls` supplies one that blocks until the test releases it, so each check of the
 * flag comes after a complete look at the folder.
 */
#include "corveld-cn-platform/cn_status/watchers.hpp"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace corvel::cn_platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DirtyFlag, ATakeSeesEveryMarkBeforeItOnceAndTheWakeupKeepsOne) {
  const DirtyFlag flag;
  // Copies share one state: marks made through the copy are taken through the original.
  const DirtyFlag copy = flag;
  EXPECT_FALSE(flag.take());
  for (int i = 0; i < 10; ++i) copy.mark();
  EXPECT_TRUE(flag.take());
  EXPECT_FALSE(copy.take());

  EXPECT_TRUE(flag.wakeup().wait_for(0ns));  // kept from the marks above, once
  EXPECT_FALSE(flag.wakeup().wait_for(0ns));
}

/// Polls when the test says so.
struct Polls {
  // `done` says the watcher has reached its pause, `next` lets it go on.
  Wakeup next, done;
  bool ending = false;

  Pause pause() {
    return [this](Duration) {
      done.signal();
      next.wait();
      return !ending;
    };
  }
  // Waits for the pause, releases it, then waits for the next one, so a full look lies between.
  // The last signal replaces the one just used up, or the next call would block.
  void poll() {
    done.wait();
    next.signal();
    done.wait();
    done.signal();
  }
};

TEST(ZoneConfigWatcher, MarksTheFlagWhenAnEntryOfTheFolderChanges) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("zones-{}", ::getpid());
  fs::create_directories(folder / "deeper");
  const DirtyFlag flag;
  Polls polls;
  {
    auto watcher = ZoneConfigWatcher::spawn_watching(flag, folder.native(), polls.pause()).value();
    EXPECT_EQ(watcher->path(), Path(folder.native()));
    polls.poll();
    EXPECT_FALSE(flag.take());

    std::ofstream(folder / "web.xml") << "<zone/>";
    polls.poll();
    EXPECT_TRUE(flag.take());

    // Below the first level: the file alone changes (the folder's own time is put back).
    const auto before = fs::last_write_time(folder / "deeper");
    std::ofstream(folder / "deeper" / "other.xml") << "<zone/>";
    fs::last_write_time(folder / "deeper", before);
    polls.poll();
    EXPECT_FALSE(flag.take());

    fs::remove(folder / "web.xml");
    polls.poll();
    EXPECT_TRUE(flag.take());

    // Set before the release, so the woken pause returns false and the loop is not left blocked
    // when the watcher goes out of scope.
    polls.ending = true;
    polls.done.wait();
    polls.next.signal();
  }
  fs::remove_all(folder);
  EXPECT_FALSE(ZoneConfigWatcher::spawn_watching(flag, "/nonesuch/zones"));
}

}  // namespace
}  // namespace corvel::cn_platform
