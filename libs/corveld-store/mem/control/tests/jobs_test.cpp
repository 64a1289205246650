#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

void enqueue(MemStore& store) {
  store.jobs().enqueue_job(NewJob{.kind = JobKind::Start{}}).value();
}

// A monotonic clock that reads as a script: each read gives the next value, and may run
// something first.
class ScriptedClock final : public Clock {
 public:
  struct Read {
    Duration at;
    std::function<void()> first = {};
  };
  explicit ScriptedClock(std::vector<Read> reads) : reads_(std::move(reads)) {}

  Time now() const override { return {}; }
  Duration monotonic() const override {
    const Read& read = reads_.at(std::min(next_++, reads_.size() - 1));
    if (read.first) read.first();
    return read.at;
  }
  void sleep(Duration) override {}

 private:
  std::vector<Read> reads_;
  mutable size_t next_ = 0;
};

TEST(WaitJobEnqueued, AnswersAtOnceWhenTheCounterIsAlreadyBeyond) {
  MemStore store{MemStore::Options{.checked = true}};
  EXPECT_EQ(store.jobs().job_queue_seq().value(), 0U);
  EXPECT_EQ(store.jobs().wait_job_enqueued(0, 0s).value(), 0U);  // nothing new: the counter
  enqueue(store);
  EXPECT_EQ(store.jobs().wait_job_enqueued(0, 1h).value(), 1U);
}

TEST(WaitJobEnqueued, WakesOnAnEnqueueFromAnotherThread) {
  MemStore store{MemStore::Options{.checked = true}};
  std::thread waiter([&] { EXPECT_EQ(store.jobs().wait_job_enqueued(0, 1h).value(), 1U); });
  std::this_thread::sleep_for(10ms);
  enqueue(store);
  waiter.join();
}

TEST(WaitJobEnqueued, LosesNoEnqueueBetweenItsReadAndItsWait) {
  // The clock is read at the start and again after the counter has been read; the enqueue runs
  // in between. A wait that missed it would sleep out the full time-out and answer 0.
  MemStore* target = nullptr;
  ScriptedClock clock({{0s}, {0s, [&] { enqueue(*target); }}, {0s}});
  MemStore store(clock, random_bytes, {.checked = true});
  target = &store;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store.jobs().wait_job_enqueued(0, 20s).value(), 1U);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(WaitJobEnqueued, AnswersItsLastReadAtTheDeadline) {
  ScriptedClock clock({{100s}, {130s}});
  MemStore store(clock, random_bytes, {.checked = true});
  enqueue(store);
  EXPECT_EQ(store.jobs().wait_job_enqueued(1, 30s).value(), 1U);
}

TEST(WaitJobEnqueued, ADeadlineBeyondTheClockWaitsWithoutOne) {
  ScriptedClock clock({{Duration::max() - 1s}});
  MemStore store(clock, random_bytes, {.checked = true});
  std::thread waiter(
      [&] { EXPECT_EQ(store.jobs().wait_job_enqueued(0, Duration::max()).value(), 1U); });
  std::this_thread::sleep_for(10ms);
  enqueue(store);
  waiter.join();
}

TEST(Notifier, DeadlinesSaturate) {
  EXPECT_EQ(saturating_add(1s, 2s), 3s);
  EXPECT_EQ(saturating_add(Duration::max() - 1s, 2s), Duration::max());
  EXPECT_EQ(saturating_add(Duration::max(), Duration::max()), Duration::max());

  Notifier notifier;
  const uint64_t ticket = notifier.ticket();
  EXPECT_FALSE(notifier.wait(ticket, 1ms));
  notifier.notify_all();
  EXPECT_TRUE(notifier.wait(ticket, Duration::max()));  // moved already: no wait at all
}

// Not a check: the figure is what an uncontended operation costs beyond its copies.
TEST(MemStore, UncontendedOperationCost) {
  MemStore store;  // unchecked: the figure is the store's own
  constexpr int N = 200'000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < N; ++i) store.jobs().job_queue_seq().ignore();
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  std::printf("uncontended job_queue_seq: %.0f ns\n", spent.count() / N);
  EXPECT_EQ(store.store_calls(), uint64_t{N});
}

TEST(MemStore, StartsEmpty) {
  MemStore store{MemStore::Options{.checked = true}};
  EXPECT_EQ(store.store_calls(), 0U);
  EXPECT_EQ(store.dorvafs_keyspace_clears(), 0U);
  store.inspect([](const Inner& inner) {
    EXPECT_EQ(inner.control->job_queue_seq, 0U);
    EXPECT_EQ(inner.storage->peer_move_seq, 0U);
    EXPECT_TRUE(inner.revision_stamp.empty());
  });
}

}  // namespace
}  // namespace corvel::store::mem
