#include "corveld-store/mem/core/counted_lock.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvel::store::mem {
namespace {

struct Pair {
  uint64_t a = 0, b = 0;
};

void wait_for_waiting(CountedLock<Pair>& lock, size_t count) {
  while (lock.waiting() < count) std::this_thread::yield();
}

TEST(CountedLock, AReaderBehindAWaitingWriterIsServedAfterIt) {
  for (int round = 0; round < 200; ++round) {
    CountedLock<Pair> lock;
    std::mutex order_mutex;
    std::string order;
    const auto note = [&](char who) {
      const std::scoped_lock noted(order_mutex);
      order += who;
    };

    auto first = lock.read();
    std::thread writer([&] {
      auto guard = lock.write();
      note('W');
      guard->a = guard->b = 1;
    });
    wait_for_waiting(lock, 1);
    std::thread reader([&] {
      auto guard = lock.read();
      note('R');
      EXPECT_EQ(guard->a, 1U);
    });
    wait_for_waiting(lock, 2);
    // Both were counted the moment they asked, before either was granted.
    EXPECT_EQ(lock.acquisitions(), 3U);
    first.release();
    writer.join();
    reader.join();
    ASSERT_EQ(order, "WR") << "round " << round;
  }
}

// Requests queue one by one behind a writer that holds the lock, in the order of `arrivals`; once
// it is released, each reader must find every writer before it done and none after it, and each
// writer every request before it. Readers between two writers may share. From both starts the
// lower half of the counters carries into the upper, and both halves wrap.
TEST(FairLock, ServesQueuedRequestsInTheOrderTheyAsked) {
  constexpr uint64_t NEAR_WRAP = ~uint64_t{0} - 1;  // the lower half two short of wrapping
  for (const uint64_t start : {uint64_t{0}, NEAR_WRAP}) {
    for (const std::string arrivals : {"RWRRWR", "WWRW", "RRRW", "WRWRWRW", "RRWWRR"}) {
      FairLock lock(start);
      std::atomic<int> writers_done = 0, done = 0, inside = 0;
      std::vector<std::string> wrong;
      std::mutex wrong_mutex;
      const auto check = [&](bool held, const std::string& what) {
        if (held) return;
        const std::scoped_lock noted(wrong_mutex);
        wrong.push_back(what);
      };

      lock.lock();
      std::vector<std::thread> threads;
      int writers_before = 0;
      for (size_t at = 0; at < arrivals.size(); ++at) {
        const bool writer = arrivals[at] == 'W';
        const std::string who =
            arrivals + "@" + std::to_string(at) + " from " + std::to_string(start);
        threads.emplace_back([&, writer, who, before = static_cast<int>(at), writers_before] {
          if (writer) {
            lock.lock();
            check(inside.fetch_add(1) == 0, who + ": shared with another");
            check(done.load() == before, who + ": not after all before it");
            inside.fetch_sub(1);
            writers_done.fetch_add(1);
            done.fetch_add(1);
            lock.unlock();
          } else {
            lock.lock_shared();
            check(writers_done.load() == writers_before,
                  who + ": writers done are not those before it");
            done.fetch_add(1);
            lock.unlock_shared();
          }
        });
        writers_before += writer ? 1 : 0;
        while (lock.waiting() < at + 1) std::this_thread::yield();
      }
      lock.unlock();
      for (auto& thread : threads) thread.join();
      EXPECT_EQ(lock.waiting(), 0U);
      EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    }
  }
}

// Holders that keep the lock for a millisecond send the waiters behind them to sleep; a release
// that failed to wake one would leave it asleep for good, and the threads would never finish.
TEST(FairLock, WakesEveryWaiterThatWentToSleep) {
  FairLock lock;
  constexpr int THREADS = 6, ROUNDS = 40;
  std::atomic<int> finished = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < ROUNDS; ++i) {
        const bool writer = (i + t) % 3 == 0;
        const bool long_hold = (i * 7 + t) % 5 == 0;
        if (writer) {
          lock.lock();
        } else {
          lock.lock_shared();
        }
        if (long_hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (writer) {
          lock.unlock();
        } else {
          lock.unlock_shared();
        }
      }
      finished.fetch_add(1);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished.load() < THREADS && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (finished.load() < THREADS) {
    std::fprintf(stderr, "%d of %d threads still waiting: a wake-up was lost\n",
                 THREADS - finished.load(), THREADS);
    std::abort();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(lock.waiting(), 0U);
}

TEST(CountedLock, ReadersNeverSeeAHalfWrittenValueUnderLoad) {
  CountedLock<Pair> lock;
  constexpr int THREADS = 6, ROUNDS = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < ROUNDS; ++i) {
        if ((i + t) % 4 == 0) {
          auto guard = lock.write();
          ++guard->a;
          ++guard->b;
        } else {
          auto guard = lock.read();
          ASSERT_EQ(guard->a, guard->b);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto guard = lock.read();
  EXPECT_EQ(guard->a, uint64_t{THREADS} * ROUNDS / 4);
  EXPECT_EQ(lock.acquisitions(), uint64_t{THREADS} * ROUNDS + 1);
}

TEST(CountedLock, ManyReadersShareIt) {
  CountedLock<Pair> lock;
  auto held = lock.read();
  std::thread other([&] { auto also = lock.read(); });  // would wait forever if reads excluded
  other.join();
  EXPECT_EQ(lock.waiting(), 0U);
}

#ifndef NDEBUG
TEST(CountedLockDeathTest, TakingItAgainOnTheHoldingThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CountedLock<Pair> lock;
  EXPECT_DEATH(
      {
        auto held = lock.read();
        auto again = lock.write();
      },
      "taken again by the thread that holds it");
}
#endif

// Not a check: the figure shows what a contended operation costs, one write in eight.
TEST(CountedLock, ContendedCost) {
  CountedLock<Pair> lock;
  constexpr int THREADS = 4, ROUNDS = 50'000;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < ROUNDS; ++i) {
        if (i % 8 == 0) {
          ++lock.write()->a;
        } else {
          [[maybe_unused]] const uint64_t a = lock.read()->a;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  std::printf("%d threads, one write in eight: %.0f ns an acquisition\n", THREADS,
              spent.count() / (THREADS * ROUNDS));
}

}  // namespace
}  // namespace corvel::store::mem
