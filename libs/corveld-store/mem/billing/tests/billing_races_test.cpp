#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/billing/tests/billing_fixture.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class BillingRaces : public BillingTest {};

TEST_F(BillingRaces, OfConcurrentIngestsOfOneFileExactlyOneStores) {
  const auto summary = summary_of(id(2), hour(3));
  std::atomic<int> accepted = 0, repeated = 0;
  std::vector<std::thread> racers;
  for (int n = 0; n < 8; ++n) {
    racers.emplace_back([&] {
      const auto outcome = metering().ingest_metering_summary(id(1), summary, hour(4), {});
      if (outcome && outcome->kind == MeteringIngestOutcome::Kind::Accepted) ++accepted;
      if (outcome && outcome->kind == MeteringIngestOutcome::Kind::AlreadyAccepted) ++repeated;
    });
  }
  for (std::thread& racer : racers) racer.join();
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(repeated.load(), 7);
}

TEST_F(BillingRaces, ConcurrentClaimersNeverShareAnEvent) {
  const Uuid silo = id(1);
  for (int n = 0; n < 40; ++n) {
    ASSERT_TRUE(billing().finalize_billing_usage(
        usage_of(silo, id(100 + n), hour(3)),
        {event_of(silo, id(100 + n), hour(3), fmt::format("e-{}", n))}));
  }
  std::mutex mutex;
  std::multiset<std::string> claimed;
  std::vector<std::thread> claimers;
  for (int n = 0; n < 8; ++n) {
    claimers.emplace_back([&, n] {
      for (int round = 0; round < 5; ++round) {
        const auto got =
            billing().claim_billing_usage_events(silo, id(30 + n), hour(5), hour(5) + 1h, 3);
        const std::scoped_lock lock(mutex);
        for (const auto& event : got.value()) claimed.insert(event.payload.event_id);
      }
    });
  }
  for (std::thread& claimer : claimers) claimer.join();
  EXPECT_EQ(claimed.size(), 40u);
  EXPECT_EQ(std::set<std::string>(claimed.begin(), claimed.end()).size(), 40u);
}

}  // namespace
}  // namespace corvel::store::mem
