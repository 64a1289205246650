/*
 * Follows billing usage events from claim to verdict and back through a retry, and checks the
 * counts the export status gives. Events are seeded straight into the ledger, so a test can start
 * from states such as an expired lease or a counter at its largest value. Results are read both
 * from the calls and from the stored records. The times are fixed offsets passed in as arguments,
 * so the limits can be tested to the nanosecond.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/billing/tests/billing_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class BillingOutbox : public BillingTest {
 protected:
  /// Stores events as given, past finalization.
  void seed_events(const std::vector<BillingUsageEvent>& events) {
    store.seed([&](Inner& inner) {
      for (const auto& event : events) {
        // Filed under the payload's event id, the key the outbox looks up; a second event with the
        // same id would replace the first.
        inner.ledger->billing_usage_events.insert_or_assign(event.payload.event_id, event);
      }
    });
  }
  // Keeps the order of the events, so comparing ids also checks the order of a claim.
  std::vector<std::string> ids_of(const std::vector<BillingUsageEvent>& events) {
    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event.payload.event_id);
    return ids;
  }
  // Returns a copy of the stored record; an unknown id throws and fails the test.
  BillingUsageEvent stored(const std::string& event_id) {
    BillingUsageEvent found;
    store.inspect(
        [&](const Inner& inner) { found = inner.ledger->billing_usage_events.at(event_id); });
    return found;
  }
  const Uuid silo = id(1), owner = id(30);
};

// A claim takes the oldest hours first, ties by id, at most 100; what it leaves is untouched.
TEST_F(BillingOutbox, AClaimTakesTheOldestDueEventsUpToItsBound) {
  std::vector<BillingUsageEvent> events;
  // Ids and hours run in opposite directions: "e-000" is at hour 300 and "e-299" at hour 1. A
  // claim sorted by id alone would start at the wrong end.
  for (int n = 0; n < 300; ++n) {
    events.push_back(event_of(silo, id(2), hour(300 - n), fmt::format("e-{:03}", n)));
  }
  // The oldest event of them all, so it would head the claim if the silo were not checked.
  events.push_back(event_of(id(9), id(2), hour(0), "other-silo"));
  seed_events(events);
  const Time now = hour(400);

  // A bound of zero claims nothing and leaves the store as it was.
  EXPECT_UNCHANGED(
      store,
      EXPECT_TRUE(
          billing().claim_billing_usage_events(silo, owner, now, now + 1min, 0).value().empty()));
  const auto claimed =
      billing().claim_billing_usage_events(silo, owner, now, now + 1min, 250).value();
  // 300 events are due and 250 are asked for, but one claim stops at 100: hours 1 to 100, which
  // are "e-299" down to "e-200". "e-199" is the first left behind.
  ASSERT_EQ(claimed.size(), 100u);
  EXPECT_EQ(claimed.front().payload.event_id, "e-299");
  EXPECT_EQ(claimed.back().payload.event_id, "e-200");
  EXPECT_EQ(claimed.front().last_attempt_at, now);
  EXPECT_EQ(stored("e-199"), events[199]);
  EXPECT_EQ(stored("other-silo"), events[300]);
}

TEST_F(BillingOutbox, ANextAttemptInTheFutureWaitsAndCountsStopAtTheirLargest) {
  const Time now = hour(10);
  BillingUsageEvent due = event_of(silo, id(2), hour(1), "due");
  // An attempt due exactly now can be claimed, while one a nanosecond later has to wait.
  due.next_attempt_at = now;
  due.attempt_count = std::numeric_limits<uint32_t>::max();
  BillingUsageEvent later = event_of(silo, id(2), hour(1), "later");
  later.next_attempt_at = now + 1ns;
  BillingUsageEvent delivered = event_of(silo, id(2), hour(1), "delivered");
  delivered.state = BillingUsageEventState::Delivered{};
  BillingUsageEvent stuck = event_of(silo, id(2), hour(1), "stuck");
  // The lease runs out exactly at `now`, which is enough for another owner to take the event over.
  // Its generation is already the largest.
  stuck.state = BillingUsageEventState::Leased{owner, std::numeric_limits<uint64_t>::max(), now};
  seed_events({due, later, delivered, stuck});

  const auto claimed =
      billing().claim_billing_usage_events(silo, id(31), now, now + 1min, 10).value();
  // The events share one hour, so their ids decide the order.
  EXPECT_EQ(ids_of(claimed), (std::vector<std::string>{"due", "stuck"}));
  EXPECT_EQ(claimed[0].attempt_count, std::numeric_limits<uint32_t>::max());
  // The new owner and expiry are stored, but the generation stays at its largest value instead of
  // wrapping to 0, as does the attempt count above.
  EXPECT_EQ(claimed[1].state, (BillingUsageEventState::Leased{
                                  id(31), std::numeric_limits<uint64_t>::max(), now + 1min}));
}

// Each verdict moves the event where it says; an exception comes back only through a retry.
TEST_F(BillingOutbox, VerdictsAndRetries) {
  const Time now = hour(10);
  seed_events({event_of(silo, id(2), hour(1), "a"), event_of(silo, id(2), hour(2), "b")});
  ASSERT_EQ(billing().claim_billing_usage_events(silo, owner, now, now + 1min, 10).value().size(),
            2u);
  // Generation 1 is that of each event's first lease. "a" is sent back to wait an hour, "b" is set
  // aside as an exception.
  ASSERT_TRUE(billing().finish_billing_usage_event(
      silo, "a", owner, 1, BillingDeliveryResult::Retry{now + 1h, "503"}, now));
  ASSERT_TRUE(billing().finish_billing_usage_event(
      silo, "b", owner, 1, BillingDeliveryResult::Exception{"refused"}, now));

  const BillingUsageEvent retried = stored("a");
  EXPECT_TRUE(retried.state.is<BillingUsageEventState::Pending>());
  EXPECT_EQ(retried.next_attempt_at, now + 1h);
  EXPECT_EQ(retried.last_error, "503");
  EXPECT_EQ(retried.attempt_count, 1u);
  // A minute before its next attempt "a" still waits, and "b" is an exception, so the claim comes
  // back empty.
  EXPECT_TRUE(
      billing().claim_billing_usage_events(silo, owner, now + 59min, now + 2h, 10).value().empty());
  EXPECT_EQ(ids_of(billing().list_billing_usage_event_exceptions(silo).value()),
            std::vector<std::string>{"b"});
  EXPECT_TRUE(billing().list_billing_usage_event_exceptions(id(9)).value().empty());

  // The retry clears the error but keeps the time of the last attempt. With its next attempt at
  // `now + 2h`, "b" is due just in time for the claim below, which also finds "a".
  const BillingUsageEvent back = billing().retry_billing_usage_event(silo, "b", now + 2h).value();
  EXPECT_TRUE(back.state.is<BillingUsageEventState::Pending>());
  EXPECT_EQ(back.next_attempt_at, now + 2h);
  EXPECT_EQ(back.last_error, std::nullopt);
  EXPECT_EQ(back.last_attempt_at, now);

  // A delivered event answers false to its former holder.
  ASSERT_EQ(
      billing().claim_billing_usage_events(silo, owner, now + 2h, now + 3h, 10).value().size(), 2u);
  ASSERT_TRUE(billing().finish_billing_usage_event(silo, "a", owner, 1,
                                                   BillingDeliveryResult::Delivered{}, now + 2h));
  // The "503" left by the earlier retry is gone once the event is delivered.
  EXPECT_EQ(stored("a").last_error, std::nullopt);
  // The same verdict sent twice: the event no longer has a lease, so the second answers false and
  // changes nothing.
  EXPECT_UNCHANGED(
      store, EXPECT_FALSE(billing()
                              .finish_billing_usage_event(
                                  silo, "a", owner, 1, BillingDeliveryResult::Delivered{}, now + 2h)
                              .value()));
}

TEST_F(BillingOutbox, TheExportStatusCountsOneSilo) {
  BillingUsageEvent pending = event_of(silo, id(2), hour(5), "p");
  BillingUsageEvent leased = event_of(silo, id(2), hour(1), "l");
  leased.state = BillingUsageEventState::Leased{owner, 1, hour(9)};
  BillingUsageEvent acknowledged = event_of(silo, id(2), hour(1), "d1");
  acknowledged.state = BillingUsageEventState::Delivered{};
  acknowledged.acknowledged_at = hour(7);
  BillingUsageEvent unacknowledged = event_of(silo, id(2), hour(1), "d2");
  // Delivered without an acknowledgement time: it counts as delivered but adds nothing to the
  // latest acknowledgement.
  unacknowledged.state = BillingUsageEventState::Delivered{};
  BillingUsageEvent elsewhere = event_of(id(9), id(2), hour(0), "x");
  seed_events({pending, leased, acknowledged, unacknowledged, elsewhere});
  // Three holds on one hour, one without a tenant and two with. The status gives `held_hours` as
  // 3, so it counts holds and not distinct hours.
  for (const auto& tenant : {std::optional<Uuid>{}, std::optional{id(2)}, std::optional{id(3)}}) {
    ASSERT_TRUE(billing().put_billing_usage_hold(
        {.silo_id = silo, .tenant_id = tenant, .period_start = hour(4)}));
  }
  ASSERT_TRUE(billing().put_billing_usage_hold({.silo_id = id(9), .period_start = hour(4)}));

  // The oldest pending hour is 5, although the leased event is from hour 1 and the other silo's
  // from hour 0: neither is a pending event of this silo.
  EXPECT_EQ(billing().billing_export_status(silo).value(),
            (BillingExportStatus{.pending = 1,
                                 .leased = 1,
                                 .delivered = 2,
                                 .held_hours = 3,
                                 .oldest_pending = hour(5),
                                 .latest_acknowledgement = hour(7)}));
  // A silo without events or holds gets an empty status, not an error.
  EXPECT_EQ(billing().billing_export_status(id(8)).value(), BillingExportStatus{});
}

}  // namespace
}  // namespace corvel::store::mem
