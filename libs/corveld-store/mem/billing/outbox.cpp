/*
 * Moves billing usage events through claiming, delivery verdicts and retries. A claim leases due
 * events to an owner and returns copies; the owner reports back with the generation of that lease,
 * and the verdict is applied if the lease still stands. Events that end as exceptions can be
 * listed and put back in line by a retry. The methods share the ledger's event map, keyed by event
 * id, and enter it through the frame: `change` for the writers, `look` for the listing.
 */
#include <algorithm>
#include <tuple>

#include "corveld-store/mem/billing/billing.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// The most events one claim leases.
constexpr uint64_t MOST_CLAIMED = 100;

/// The silo's event under `event_id`; another silo's is NotFound too.
Result<BillingUsageEvent*> silo_event(Inner& inner, const Uuid& silo_id,
                                      const std::string& event_id) {
  return owned(inner.ledger->billing_usage_events, event_id, silo_id, &BillingUsageEvent::silo_id);
}

}  // namespace

Result<std::vector<BillingUsageEvent>> MemBilling::claim_billing_usage_events(
    const Uuid& silo_id, const Uuid& owner, Time now, Time lease_expires_at, uint64_t max_count) {
  return frame_.change(writes("claim_billing_usage_events"),
                       [&](Inner& inner) -> Result<std::vector<BillingUsageEvent>> {
                         auto& events = inner.ledger->billing_usage_events;
                         // Points at the map's own keys instead of copying them. That holds
                         // because nothing is inserted into or erased from the map before the last
                         // pointer is used.
                         std::vector<std::pair<Time, const std::string*>> due;
                         for (const auto& [id, event] : events) {
                           if (claimable(event, silo_id, now))
                             due.emplace_back(event.period_start, &id);
                         }
                         // The ids are compared by text, not by address, so events of the same
                         // hour come out in a repeatable order: "a" before "b".
                         std::ranges::sort(due, [](const auto& a, const auto& b) {
                           return std::tie(a.first, *a.second) < std::tie(b.first, *b.second);
                         });
                         // The count due is among the bounds, so the resize can only shrink. 40
                         // due with a `max_count` of 250 leaves 40, 250 due leaves 100, and a
                         // `max_count` of 0 leaves none.
                         due.resize(std::min<uint64_t>({due.size(), max_count, MOST_CLAIMED}));
                         std::vector<BillingUsageEvent> claimed;
                         for (const auto& [hour, id] : due) {
                           BillingUsageEvent& event = events.at(*id);
                           // Leasing comes before the copy, so the caller receives the lease it
                           // must name when it finishes the event.
                           lease(event, owner, now, lease_expires_at);
                           claimed.push_back(event);
                         }
                         return claimed;
                       });
}

Result<bool> MemBilling::finish_billing_usage_event(const Uuid& silo_id,
                                                    const std::string& event_id, const Uuid& owner,
                                                    uint64_t generation,
                                                    BillingDeliveryResult result, Time now) {
  return frame_.change(writes("finish_billing_usage_event"), [&](Inner& inner) -> Result<bool> {
    // Points into the ledger, so the verdict below edits the stored event and needs no write back.
    BillingUsageEvent* event = TRY(silo_event(inner, silo_id, event_id));
    // A lease that no longer matches is an answer, not an error: the event stays as it is, and a
    // late verdict cannot overwrite a newer holder's work.
    if (!holds_lease(*event, owner, generation)) return false;
    apply_delivery(*event, result, now);
    return true;
  });
}

Result<BillingUsageEvent> MemBilling::retry_billing_usage_event(const Uuid& silo_id,
                                                                const std::string& event_id,
                                                                Time next_attempt_at) {
  return frame_.change(writes("retry_billing_usage_event"),
                       [&](Inner& inner) -> Result<BillingUsageEvent> {
                         BillingUsageEvent* event = TRY(silo_event(inner, silo_id, event_id));
                         // A refusal leaves here, before the copy; the returned event shows the
                         // state after the retry.
                         TRY(retry_exception(*event, next_attempt_at));
                         return *event;
                       });
}

Result<std::vector<BillingUsageEvent>> MemBilling::list_billing_usage_event_exceptions(
    const Uuid& silo_id) {
  return frame_.look(
      reads("list_billing_usage_event_exceptions"),
      [&](const Inner& inner) -> Result<std::vector<BillingUsageEvent>> {
        std::vector<BillingUsageEvent> exceptions;
        for (const auto& [id, event] : inner.ledger->billing_usage_events) {
          if (event.silo_id == silo_id && event.state.is<BillingUsageEventState::Exception>()) {
            exceptions.push_back(event);
          }
        }
        return exceptions;
      });
}

}  // namespace corvel::store::mem
