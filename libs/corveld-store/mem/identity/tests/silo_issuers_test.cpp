// Silo issuer bindings: one silo per issuer under a race, the generation that each change raises
// and its waiters, and the one-time seed.
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

Uuid silo(uint8_t n) {
  return test_id(0x72, n);
}

class SiloIssuers : public StoreTest {
 protected:
  IdentityStore& identity = store.identity();
};

TEST_F(SiloIssuers, TwoSilosRacingForOneIssuerBindOneAndWakeAWaiterAtOnce) {
  std::atomic<std::chrono::steady_clock::time_point> bound_at{};
  std::chrono::steady_clock::time_point woken_at;
  uint64_t seen = 0;
  std::thread waiter([&] {
    seen = identity.wait_silo_issuer_generation(0, std::chrono::seconds(10)).value();
    woken_at = std::chrono::steady_clock::now();
  });

  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // so that the waiter waits
  std::latch start(2);
  std::atomic<int> won = 0;
  std::vector<std::thread> racers;
  for (uint8_t n = 1; n <= 2; ++n) {
    racers.emplace_back([&, n] {
      start.arrive_and_wait();
      if (identity.put_silo_issuer_binding({silo(n), "https://realm/r/"})) {
        bound_at = std::chrono::steady_clock::now();
        ++won;
      }
    });
  }
  for (auto& racer : racers) racer.join();
  waiter.join();

  EXPECT_EQ(won, 1);
  EXPECT_EQ(seen, 1U);
  // Woken by the binding, long before its 10 s ran out; a loaded or instrumented run is slow to
  // schedule the waiter, so the bound says only that.
  EXPECT_LT(woken_at - bound_at.load(), std::chrono::seconds(5));
  EXPECT_EQ(identity.read_silo_issuer_generation().value(), 1U);
  const auto bindings = identity.list_silo_issuer_bindings().value();
  ASSERT_EQ(bindings.size(), 1U);
  EXPECT_EQ(bindings[0].issuer_url, "https://realm/r");
}

TEST_F(SiloIssuers, ChangesRaiseTheGenerationAndASeedRunsOnceOrNotAtAll) {
  EXPECT_EQ(identity.wait_silo_issuer_generation(0, Duration::zero()).value(), 0U);
  EXPECT_EQ(identity.put_silo_issuer_binding({silo(1), "https://a//"}).value().issuer_url,
            "https://a");
  identity.put_silo_issuer_binding({silo(1), "https://a"}).value();  // the same binding again
  identity.put_silo_issuer_binding({silo(1), "https://b"}).value();  // moves, freeing a
  identity.put_silo_issuer_binding({silo(2), "https://a"}).value();
  EXPECT_EQ(identity.read_silo_issuer_generation().value(), 4U);
  EXPECT_EQ(identity.wait_silo_issuer_generation(3, std::chrono::hours(1)).value(), 4U);
  EXPECT_EQ(identity.wait_silo_issuer_generation(UINT64_MAX, Duration::zero()).value(), 4U);

  // A list naming one issuer for two silos is refused whole, and a later seed may run.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(identity.seed_silo_issuer_bindings_once(
                                        {{silo(3), "https://c"}, {silo(4), "https://c/"}})),
                                    "conflict: seed issuer \"https://c\" bound to two silos"));
  EXPECT_FALSE(identity.silo_issuers_seeded().value());

  // Silo 2 moving off "a" within the list does not free it: the index before the call decides.
  EXPECT_EQ(store_text(identity.seed_silo_issuer_bindings_once(
                {{silo(2), "https://d"}, {silo(3), "https://a"}})),
            "conflict: seed issuer \"https://a\" bound to two silos");
  EXPECT_TRUE(identity
                  .seed_silo_issuer_bindings_once(
                      {{silo(2), "https://d"}, {silo(2), "https://e"}, {silo(3), "https://f"}})
                  .value());
  EXPECT_EQ(identity.get_silo_issuer_binding(silo(2)).value().issuer_url, "https://e");
  EXPECT_EQ(identity.read_silo_issuer_generation().value(), 5U);
  EXPECT_UNCHANGED(store, EXPECT_FALSE(identity.seed_silo_issuer_bindings_once({}).value()));
  EXPECT_TRUE(identity.silo_issuers_seeded().value());

  identity.delete_silo_issuer_binding(silo(2)).value();
  identity.put_silo_issuer_binding({silo(4), "https://e"}).value();
  EXPECT_EQ(identity.read_silo_issuer_generation().value(), 7U);

  store.seed([](Inner& inner) { inner.tenancy->silo_issuer_generation = UINT64_MAX; });
  identity.delete_silo_issuer_binding(silo(4)).value();
  EXPECT_EQ(identity.read_silo_issuer_generation().value(), UINT64_MAX);
}

}  // namespace
}  // namespace corvel::store::mem
