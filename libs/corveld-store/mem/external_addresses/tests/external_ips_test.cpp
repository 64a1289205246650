/*
 * Follows an external IP from creation through release and quarantine to the sweep that frees it,
 * and checks what each step leaves in the holder table, the tenant's usage and the event log.
 * Creating takes an address from the configured pool, releasing only starts the quarantine, and
 * the sweep gives the address back. The later tests cover refusals, the order and limit of the
 * sweep, and reading the log by cursor. Some states are written straight into the store to reach
 * edges directly.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/held_address.hpp"

namespace corvel::store::mem {
namespace {

class ExternalIpTest : public AddressTest {
 protected:
  // The pool names the range and the setting names the pool, so they are seeded in that order. The
  // gateway takes .1, which makes .2 the first address handed out.
  void SetUp() override {
    AddressTest::SetUp();
    seed_range(public_range);
    seed_pool(pool, {public_range.id});
    configure_external_ip_pool(pool);
  }

  // The id identifies the request: the same id with the same name and kind is a repeat and answers
  // the stored record, while another name or kind under that id is refused.
  Result<ExternalIp> create(int n, std::string name, ExternalIpKind kind = ExternalIpKind::Reserved,
                            std::optional<std::string> description = std::nullopt) {
    return addresses().create_external_ip(
        id(n), tenant, project, kind,
        NewExternalIp{.name = std::move(name), .description = std::move(description)}, clock.now());
  }

  // Reads the total kept in the ledger, which still counts an address in quarantine and drops only
  // when the sweep frees it. The tenant must already have a usage row.
  uint64_t held_in_usage() {
    uint64_t held = 0;
    store.inspect([&](const Inner& inner) {
      held = inner.ledger->tenant_usage.find(tenant)->totals.external_ips;
    });
    return held;
  }

  // Lists the kinds in log order. A kind outside the three named becomes "other", so an unexpected
  // event shows up in a comparison instead of being dropped.
  std::vector<std::string> events() {
    std::vector<std::string> kinds;
    store.inspect([&](const Inner& inner) {
      for (const auto& event : inner.services->external_ip_events) {
        const auto& kind = event.event;
        kinds.push_back(kind.is<ExternalIpEventKind::Allocated>()   ? "allocated"
                        : kind.is<ExternalIpEventKind::Releasing>() ? "releasing"
                        : kind.is<ExternalIpEventKind::Freed>()     ? "freed"
                                                                    : "other");
      }
    });
    return kinds;
  }

  const Subnet public_range = range(1, "203.0.113.0/24", "203.0.113.1");
  const Uuid pool = id(700);
};

TEST_F(ExternalIpTest, AnAddressIsHeldThenQuarantinedForHalfAnHourThenFreed) {
  const ExternalIp ip = create(10, "edge", ExternalIpKind::Reserved, "front door").value();
  EXPECT_EQ(ip.address, this->ip("203.0.113.2"));
  EXPECT_EQ(ip.state, ExternalIpState::Held);
  EXPECT_EQ(ip.silo_id, silo);
  EXPECT_EQ(ip.network_id, public_range.id);
  EXPECT_EQ(holder_of("203.0.113.2"), "external_ip:" + id(10).to_string());
  EXPECT_EQ(held_in_usage(), 1U);

  // A repeat with an equal request, even another description, answers the stored record.
  clock.sleep(5s);
  EXPECT_UNCHANGED(store, EXPECT_EQ(create(10, "edge", ExternalIpKind::Reserved, "other"), ip));

  // Moves the clock on, so the quarantine can be seen to run from the release and not from the
  // creation.
  clock.sleep(60s);
  const Time released_at = clock.now();
  const ExternalIp releasing = addresses().release_external_ip_record(ip.id, released_at).value();
  EXPECT_EQ(releasing.state, ExternalIpState::Releasing);
  EXPECT_EQ(releasing.releasable_at, released_at + 1800s);
  // A second release a second later answers the first one's record, so repeating the call does not
  // extend the quarantine.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(addresses().release_external_ip_record(ip.id, released_at + 1s), releasing));

  // In quarantine the address stays held and counted; the sweep frees it once it is due.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(addresses().free_released_external_ips(released_at + 1799s, 10), 0U));
  EXPECT_EQ(held_in_usage(), 1U);
  // The due time itself counts as due: 1799 seconds after the release nothing is freed, at 1800
  // the address is.
  EXPECT_EQ(addresses().free_released_external_ips(released_at + 1800s, 10), 1U);
  EXPECT_EQ(holder_of("203.0.113.2"), "none");
  EXPECT_EQ(held_in_usage(), 0U);
  // One event for each step, although the create and the release were both repeated: a repeat logs
  // nothing.
  EXPECT_EQ(events(), (std::vector<std::string>{"allocated", "releasing", "freed"}));
  EXPECT_EQ(store_text(addresses().get_external_ip(ip.id)), "not found");

  // Its id is retired; its name is free again, and so is its address.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(create(10, "edge")),
                                    fmt::format("conflict: external IP {} was already released",
                                                id(10).to_string())));
  EXPECT_EQ(create(11, "edge").value().address, this->ip("203.0.113.2"));
}

TEST_F(ExternalIpTest, ARefusedCreateChangesNothing) {
  // This record is what the cases of a taken id and a taken name below collide with.
  ASSERT_TRUE(create(10, "edge"));
  const Uuid closed_pool = id(701), missing_pool = id(702), other_tenant = id(903),
             other_project = id(904);
  add_project(other_tenant, other_project);

  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::function<Result<ExternalIp>()> create;
    std::string text;
  };
  // The order matters: what a case arranges is not undone, so the last three each replace the pool
  // setting left by the case before. The cases ahead of them run with the pool from SetUp.
  const Case cases[] = {
      {"a name that fails its check", [] {}, [&] { return create(20, "a/b"); },
       "conflict: external_ip contains '/' which is reserved for key separators"},
      {"the id of another request", [] {}, [&] { return create(10, "other"); },
       fmt::format("conflict: external IP id {} is already in use", id(10).to_string())},
      {"the id with another kind", [] {}, [&] { return create(10, "edge", ExternalIpKind::Auto); },
       fmt::format("conflict: external IP id {} is already in use", id(10).to_string())},
      {"a project of another tenant", [] {},
       [&] {
         // The project exists but belongs to the other tenant, and the answer is the same "not
         // found" that a missing record gets.
         return addresses().create_external_ip(
             id(20), tenant, other_project, ExternalIpKind::Reserved, {.name = "x"}, clock.now());
       },
       "not found"},
      {"a name taken in the project", [] {}, [&] { return create(20, "edge"); },
       "conflict: An external IP named \"edge\" already exists in this project."},
      {"no pool configured",
       [&] {
         store.seed([](Inner& inner) { inner.control->settings.network_external_ip_pool.reset(); });
       },
       [&] { return create(20, "spare"); },
       "conflict: no public address range is configured for external_ip: set "
       "network.external_ip_pool"},
      {"a configured pool that is gone", [&] { configure_external_ip_pool(missing_pool); },
       [&] { return create(20, "spare"); },
       fmt::format("conflict: configured public pool {} does not exist", missing_pool.to_string())},
      {"a configured pool closed to the silo",
       [&] {
         // The pool is owned by silo 990, not by the silo of the test. Its range still has free
         // addresses, yet the refusal reads as exhaustion.
         seed_pool(closed_pool, {public_range.id}, {id(990)});
         configure_external_ip_pool(closed_pool);
       },
       [&] { return create(20, "spare"); },
       fmt::format("external address pool exhausted: network pool {} has no free address",
                   closed_pool.to_string())},
  };
  for (const Case& c : cases) {
    // Arranging may change the store itself, so it stays outside the unchanged check, which covers
    // the create alone.
    c.arrange();
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(c.create()), c.text) << c.name);
  }
}

TEST_F(ExternalIpTest, TheSweepFreesTheLongestDueFirstUpToItsLimit) {
  const Time start = clock.now();
  for (int n : {10, 11, 12}) ASSERT_TRUE(create(n, fmt::format("ip-{}", n)));
  // Released in the order 12, 10, 11, a minute apart.
  int minute = 0;
  // The release order differs from the id order, so a sweep that went by id would free 10 and 11
  // first and fail the checks below.
  for (int n : {12, 10, 11}) {
    ASSERT_TRUE(addresses().release_external_ip_record(id(n), start + minute++ * 60s));
  }
  // The three fall due 30, 31 and 32 minutes after the start, so at one hour all are due and the
  // limit of 2 takes 12 and 10.
  EXPECT_EQ(addresses().free_released_external_ips(start + 1h, 2), 2U);
  EXPECT_TRUE(addresses().get_external_ip(id(11)));
  EXPECT_EQ(store_text(addresses().get_external_ip(id(12))), "not found");
  EXPECT_EQ(store_text(addresses().get_external_ip(id(10))), "not found");
  // Address 11 is still due here, so it is the limit of zero that frees nothing.
  EXPECT_EQ(addresses().free_released_external_ips(start + 1h, 0), 0U);
  EXPECT_EQ(addresses().free_released_external_ips(start + 1h, 2), 1U);
}

TEST_F(ExternalIpTest, TheLogReadsOnByCursorAndTheUsageCountsEveryHeldAddress) {
  ASSERT_TRUE(create(10, "a"));
  ASSERT_TRUE(create(11, "b"));
  ASSERT_TRUE(addresses().release_external_ip_record(id(11), clock.now()));
  // The floating IP is written directly with its address filed under its holder, so it counts in
  // the usage without adding an event. The silo record is needed by the policy calls further down.
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.net->floating_ips.put(
        id(12), FloatingIp{.id = id(12),
                           .tenant_id = tenant,
                           .project_id = project,
                           .name = "f",
                           .address = held(inner, "198.51.100.12", "floating_ip", id(12))}));
    ASSERT_TRUE(inner.tenancy->silos.put(silo, Silo{.id = silo, .name = "s"}));
  });
  const ExternalIpUsage usage = addresses().external_ip_usage(tenant).value();
  // The three are external IP 10, external IP 11 still in quarantine, and the floating IP.
  EXPECT_EQ(usage.held, 3U);
  EXPECT_EQ(store_text(addresses().external_ip_usage(id(999))), "not found");

  // Three events so far; the silo's policy change is the fourth, on every put.
  const SiloExternalIpPolicy charged{.charge_idle_external_ips = true};
  // The call answers the policy it replaced, here the default one, not the policy just stored.
  EXPECT_EQ(addresses().put_silo_external_ip_policy(silo, charged, clock.now()).value(),
            SiloExternalIpPolicy{});
  EXPECT_EQ(addresses().get_silo_external_ip_policy(silo).value(), charged);
  EXPECT_EQ(store_text(addresses().get_silo_external_ip_policy(id(998))), "not found");
  const auto first = addresses().list_external_ip_events(std::nullopt, 3).value();
  ASSERT_EQ(first.size(), 3U);
  // A cursor is the event's position counted from zero and padded to 20 digits, so the third event
  // ends in 2.
  EXPECT_EQ(first[0].cursor, "00000000000000000000");
  EXPECT_EQ(first[2].cursor, "00000000000000000002");
  // Reading resumes after the cursor, at position 3. The limit of 0 still yields the one event
  // left.
  const auto rest = addresses().list_external_ip_events(first.back().cursor, 0).value();
  ASSERT_EQ(rest.size(), 1U);
  EXPECT_TRUE(rest[0].event.event.is<ExternalIpEventKind::PolicyChanged>());
  // A leading plus and short padding are accepted. Position 3 is the last of the four events, so
  // nothing follows.
  EXPECT_TRUE(addresses().list_external_ip_events("+0003", 10)->empty());
  // Refused are a cursor without digits, a negative one, one with letters beyond the hex digits
  // and one too large for 64 bits.
  for (const std::string bad : {"", "+", "-1", "xyz", "1ffffffffffffffff"}) {
    EXPECT_EQ(store_text(addresses().list_external_ip_events(bad, 1)),
              fmt::format("conflict: bad event cursor {}", quote(bad)));
  }

  // The pages by project, by tenant and of all.
  const auto page =
      addresses()
          .list_external_ips_page({ExternalIpListScope::Kind::Project, project}, std::nullopt, 1)
          .value();
  // The limit of 1 cuts the page after id 10. More is reported because id 11 is still listed while
  // it is in quarantine.
  ASSERT_EQ(page.items.size(), 1U);
  EXPECT_EQ(page.items[0].id, id(10));
  EXPECT_TRUE(page.has_more);
  // The default scope covers every external IP, and the cursor is exclusive: after id 10 only 11
  // is left.
  EXPECT_EQ(addresses().list_external_ips_page({}, id(10), 10)->items.size(), 1U);
  EXPECT_TRUE(
      addresses()
          .list_external_ips_page({ExternalIpListScope::Kind::Tenant, id(999)}, std::nullopt, 10)
          ->items.empty());
}

TEST_F(ExternalIpTest, TheLogsCursorsAndTheSweepsDueTestHoldAtTheirEdges) {
  // Twelve events: a cursor in any form of position 10 reads on at 11, the last.
  store.seed([&](Inner& inner) {
    for (int n = 0; n < 12; ++n)
      inner.services->external_ip_events.push_back(
          {.at = clock.now() + n * 1s, .silo_id = silo, .event = ExternalIpEventKind::Freed{}});
  });
  // Cursors are hexadecimal, so 10 is written as a. Upper case, a plus sign and extra leading
  // zeros all name the same position.
  for (const std::string after :
       {"0000000000000000000a", "A", "+0000000000000000000000000000A", "a"}) {
    const auto page = addresses().list_external_ip_events(after, 10).value();
    ASSERT_EQ(page.size(), 1U) << after;
    EXPECT_EQ(page[0].cursor, "0000000000000000000b") << after;
    EXPECT_EQ(page[0].event.at, clock.now() + 11s) << after;
  }
  // The last position reads on at nothing, never wrapping to the start.
  for (const std::string after : {"0000000000000000000b", "ffffffffffffffff"})
    EXPECT_TRUE(addresses().list_external_ip_events(after, 10)->empty()) << after;

  // Only a releasing address whose time has come is due, its time itself included.
  for (int n : {10, 11, 12, 13}) ASSERT_TRUE(create(n, fmt::format("ip-{}", n)));
  const Time now = clock.now() + 1h;
  // Writes state and due time directly, which allows pairs such as a releasing record without a
  // due time.
  const auto put = [&](int n, ExternalIpState state, std::optional<Time> releasable_at) {
    store.seed([&](Inner& inner) {
      ExternalIp& ip = inner.services->external_ips.in_place().at(id(n));
      ip.state = state;
      ip.releasable_at = releasable_at;
    });
  };
  // Of the four only 10 is freed: 11 is due a nanosecond too late, 12 has no due time, and 13 has
  // a past one but is still held. State and time must both fit.
  put(10, ExternalIpState::Releasing, now);
  put(11, ExternalIpState::Releasing, now + 1ns);
  put(12, ExternalIpState::Releasing, std::nullopt);
  put(13, ExternalIpState::Held, now - 1h);
  EXPECT_EQ(addresses().free_released_external_ips(now, 10).value(), 1U);
  EXPECT_EQ(store_text(addresses().get_external_ip(id(10))), "not found");
  for (int n : {11, 12, 13}) EXPECT_TRUE(addresses().get_external_ip(id(n))) << n;
}

}  // namespace
}  // namespace corvel::store::mem
