#include "corveld-store/mem/core/counted_lock.hpp"

#include <chrono>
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
