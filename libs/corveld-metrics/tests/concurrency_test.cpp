// Writers and readers at once; `make test-threads` runs these under ThreadSanitizer.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "corveld-metrics/event_sink.hpp"
#include "corveld-metrics/ring_store.hpp"
#include "fixtures.hpp"

namespace corvel::metrics {
namespace {

using namespace testing;

constexpr int WRITERS = 4;
constexpr int BATCHES = 200;
constexpr int BATCH = 10;

// Each insert carries 10 samples, so a reader that counts, say, 25 has seen half a batch. The
// readers tally such counts in `torn` while four writers insert 4 * 200 * 10 = 8000 samples.
TEST(Concurrency, RingStoreQueriesSeeWholeInserts) {
  ManualClock clock(T0 + 1h);
  RingBufferStore store(RingBufferStore::DEFAULT_RETENTION, clock);
  const RangeQuery window{.schema = "corvel.cpu", .since = T0, .until = T0 + 1h, .step = 1min};

  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::vector<std::jthread> threads;
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&] {
      while (!done) {
        const auto seen = store.collect(window).value().size();
        if (seen % BATCH != 0) ++torn;
        ASSERT_TRUE(store.query_range_by_cn(window));
        ASSERT_TRUE(store.latest_for_schema("corvel.cpu"));
      }
    });
  }
  {
    // The inner scope joins the writers: their `jthread` destructors run at its closing brace, so
    // all inserts are over before `done` is set.
    std::vector<std::jthread> writers;
    for (int w = 0; w < WRITERS; ++w) {
      writers.emplace_back([&, w] {
        for (int b = 0; b < BATCHES; ++b) {
          std::vector<Sample> batch;
          for (int i = 0; i < BATCH; ++i) {
            // The ten samples of a batch share identity and timestamp and differ only in value.
            // The final count holds only if the store keeps them all.
            batch.push_back(counter(T0 + std::chrono::seconds(b), i, {.cn_id = id(w)}));
          }
          ASSERT_TRUE(store.insert(batch));
        }
      });
    }
  }
  // Must come before `clear`, which joins the readers; they loop until they see the flag, so the
  // reverse order would hang.
  done = true;
  threads.clear();

  EXPECT_EQ(torn, 0);
  EXPECT_EQ(store.collect(window).value().size(), size_t{WRITERS * BATCHES * BATCH});
}

TEST(Concurrency, SinkKeepsEveryRowUpToItsCapacity) {
  RecordingEventSink sink;
  const EventQuery query{.since = T0, .until = T0 + 1h, .include_egress = true, .limit = 10};
  std::atomic<bool> done = false;
  std::vector<std::jthread> readers;
  for (int reader = 0; reader < 2; ++reader) {
    readers.emplace_back([&] {
      size_t last = 0;
      while (!done) {
        const size_t now = sink.snapshot().size();
        // Nothing drains the sink during this phase and the writers stay below its capacity, so
        // its length may only grow.
        EXPECT_GE(now, last);
        last = now;
        ASSERT_TRUE(sink.read_events(query));
        sink.read_stats({.since = T0, .until = T0 + 1h});
      }
    });
  }
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < WRITERS; ++w) {
      writers.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) {
          sink.record(SandboxEgressDeniedRow{.at = T0 + std::chrono::milliseconds(i), .count = 1});
        }
      });
    }
  }
  done = true;
  readers.clear();
  EXPECT_EQ(sink.len(), 4000u);

  // The 4000 rows already held plus these 200 exceed the capacity, so the drain returns exactly
  // `CAPACITY` rows.
  for (int i = 0; i < 200; ++i) sink.record(SandboxEgressDeniedRow{});
  EXPECT_EQ(sink.drain().size(), RecordingEventSink::CAPACITY);
}

}  // namespace
}  // namespace corvel::metrics
