/*
 * Six threads allocate and release public addresses from one small pool while the main thread
 * steps the clock and runs the sweep. Each thread reports what it is handed and what it gives back
 * to a shared Handed, which fails the test when an address is live twice or returns before its
 * quarantine ends. Two kinds of holder mix: floating IPs, whose addresses are free at once, and
 * external IPs, whose addresses wait 1800 seconds. Once the threads are joined, a last sweep must
 * leave the store with no holder and no external IP.
 */
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

/// What the threads have been handed: the addresses they hold now, and when each address that
/// an external IP gave back may be handed out again.
class Handed {
 public:
  // The quarantine entry goes once the address is live again, so a later hand-out is checked
  // against the latest release alone.
  void taken(const IpAddr& address, Time at) {
    const std::scoped_lock lock(mutex_);
    EXPECT_FALSE(live_.contains(address)) << address.to_string() << " handed out twice";
    if (const auto found = quarantined_.find(address); found != quarantined_.end()) {
      EXPECT_GE(at, found->second) << address.to_string() << " back before its quarantine ended";
      quarantined_.erase(found);
    }
    live_.insert(address);
  }
  // Call this before the store's release: afterwards another thread could be handed the address
  // and report it while it still stands in live_, which would look like a double hand-out.
  void given_back(const IpAddr& address, std::optional<Time> quarantined_until = std::nullopt) {
    const std::scoped_lock lock(mutex_);
    live_.erase(address);
    if (quarantined_until) quarantined_[address] = *quarantined_until;
  }
  size_t quarantined() {
    const std::scoped_lock lock(mutex_);
    return quarantined_.size();
  }

 private:
  std::mutex mutex_;
  std::set<IpAddr> live_;
  std::map<IpAddr, Time> quarantined_;
};

class AddressThreadsTest : public AddressTest {};

// Records the test failure itself when no prefix matches, so callers may ignore the result.
bool refused_as(const Error& error, std::initializer_list<std::string_view> starts) {
  const std::string text = store_text(error);
  for (const auto start : starts) {
    if (text.starts_with(start)) return true;
  }
  ADD_FAILURE() << text;
  return false;
}

TEST_F(AddressThreadsTest, ThreadsNeverShareAnAddressAndAReleasedOneWaitsOutItsQuarantine) {
  // Two small ranges behind one pool: a thread often finds them full.
  seed_range(range(1, "203.0.113.0/28", "203.0.113.1"));
  // The /28 has 13 usable addresses and the /29 has 5, leaving out network, gateway and broadcast.
  // Six threads holding up to three floating IPs each could take all 18, even before any
  // quarantined address is counted.
  seed_range(range(2, "198.51.100.0/29", "198.51.100.1"));
  seed_pool(id(700), {id(1), id(2)});
  configure_external_ip_pool(id(700));
  store.seed([&](Inner& inner) {
    inner.ledger->silo_limits.in_place().at(silo).trial.external_ips = Limit::of(8);
  });

  Handed handed;
  constexpr int THREADS = 6, ROUNDS = 120;
  // Set to the full count before any thread starts, so the sweeping loop below cannot end early.
  std::atomic<int> running = THREADS;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::pair<IpAddr, Uuid>> floating;
      for (int round = 0; round < ROUNDS; ++round) {
        // Rounds stay below 1'000, so no two threads share an id: thread 2 in round 5 uses
        // 102'005. Fresh ids matter because a released external IP's id cannot be used again.
        const Uuid holder = id(100'000 + t * 1'000 + round);
        if (round % 3 == 2) {
          auto ip =
              addresses().create_external_ip(holder, tenant, project, ExternalIpKind::Reserved,
                                             {.name = holder.to_string()}, clock.now());
          if (!ip) {
            refused_as(ip.error(), {"external address pool exhausted", "limit exceeded"});
            continue;
          }
          handed.taken(ip->address, clock.now());
          // The time is read once, so the expected end of quarantine and the one the store derives
          // start from the same instant although the sweeper keeps moving the clock.
          const Time released_at = clock.now();
          handed.given_back(ip->address, released_at + 1800s);
          EXPECT_TRUE(addresses().release_external_ip_record(ip->id, released_at));
          continue;
        }
        auto address = addresses().allocate_external_ip_from_pool(
            id(700), AddressFamily::V4, AddressPurpose::FloatingIp, holder);
        if (address) {
          handed.taken(*address, clock.now());
          floating.emplace_back(*address, holder);
        } else {
          refused_as(address.error(), {"external address pool exhausted"});
        }
        // Gives back the oldest address when a third is held, or when the pool refused this round,
        // so full ranges keep turning over.
        if (floating.size() > 2 || (!address && !floating.empty())) {
          const auto [held, by] = floating.front();
          floating.erase(floating.begin());
          handed.given_back(held);
          EXPECT_TRUE(addresses().release_external_ip(held, "floating_ip", by));
        }
      }
      for (const auto& [held, by] : floating) {
        handed.given_back(held);
        EXPECT_TRUE(addresses().release_external_ip(held, "floating_ip", by));
      }
      --running;
    });
  }
  // The sweeper steps the clock a minute at a time and frees what is due.
  uint64_t freed = 0;
  while (running > 0) {
    clock.sleep(60s);
    // The limit of 4 leaves some due addresses for a later pass when many fall due together. A
    // quarantine lasts 30 of these one-minute steps.
    freed += addresses().free_released_external_ips(clock.now(), 4).value();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  // An hour outlasts the half-hour quarantine of even the last release, and the limit of 1000
  // exceeds the 240 external IPs the threads can create at most, 40 each.
  clock.sleep(1h);
  freed += addresses().free_released_external_ips(clock.now(), 1000).value();
  EXPECT_GT(freed, 0U);

  // Everything was given back: no address is held, no external IP is left.
  store.inspect([&](const Inner& inner) {
    EXPECT_TRUE(inner.net->public_ipv4_holders.empty());
    EXPECT_TRUE(inner.services->external_ips.empty());
  });
}

}  // namespace
}  // namespace corvel::store::mem
