/*
 * Moves one usage event through its delivery states in memory. A delivery pass runs claimable,
 * lease, the send itself, holds_lease with the generation that was leased, then apply_delivery.
 * Neither lease nor apply_delivery checks the event's state, so the question before each has to be
 * asked by the caller. A retry verdict makes the event pending again, while an exception takes it
 * out of circulation until retry_exception.
 */
#include <limits>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/ledger/billing_export.hpp"

namespace corvel::store {

bool claimable(const BillingUsageEvent& event, const Uuid& silo_id, Time now) {
  if (event.silo_id != silo_id) return false;
  if (event.next_attempt_at && *event.next_attempt_at > now) return false;
  if (event.state.is<BillingUsageEventState::Pending>()) return true;
  const auto* leased = event.state.get_if<BillingUsageEventState::Leased>();
  // Delivered and exception events carry no lease and so end here as not claimable, whatever their
  // times say.
  return leased && leased->expires_at <= now;
}

void lease(BillingUsageEvent& event, const Uuid& owner, Time now, Time expires_at) {
  uint64_t generation = 1;
  if (const auto* leased = event.state.get_if<BillingUsageEventState::Leased>()) {
    // Taking over an expired lease of generation 3 gives 4, so a late report quoting 3 fails
    // holds_lease.
    generation = leased->generation == std::numeric_limits<uint64_t>::max()
                     ? leased->generation
                     : leased->generation + 1;
  }
  event.state = BillingUsageEventState::Leased{owner, generation, expires_at};
  // Counted when leased, not when reported, so a worker that dies before reporting has still used
  // an attempt.
  if (event.attempt_count != std::numeric_limits<uint32_t>::max()) ++event.attempt_count;
  event.last_attempt_at = now;
}

bool holds_lease(const BillingUsageEvent& event, const Uuid& owner, uint64_t generation) {
  const auto* leased = event.state.get_if<BillingUsageEventState::Leased>();
  return leased && leased->owner == owner && leased->generation == generation;
}

void apply_delivery(BillingUsageEvent& event, const BillingDeliveryResult& result, Time now) {
  result.match(
      [&](const BillingDeliveryResult::Delivered&) {
        event.state = BillingUsageEventState::Delivered{};
        event.acknowledged_at = now;
        event.next_attempt_at.reset();
        event.last_error.reset();
      },
      [&](const BillingDeliveryResult::Retry& retry) {
        event.state = BillingUsageEventState::Pending{};
        event.next_attempt_at = retry.next_attempt_at;
        event.last_error = retry.error;
      },
      [&](const BillingDeliveryResult::Exception& exception) {
        event.state = BillingUsageEventState::Exception{};
        event.next_attempt_at.reset();
        event.last_error = exception.error;
      });
}

Result<> retry_exception(BillingUsageEvent& event, Time next_attempt_at) {
  if (!event.state.is<BillingUsageEventState::Exception>()) {
    return conflict("only exception events can be retried");
  }
  event.state = BillingUsageEventState::Pending{};
  event.next_attempt_at = next_attempt_at;
  // attempt_count stays as it was, so attempts before and after the exception add up.
  event.last_error.reset();
  return {};
}

}  // namespace corvel::store
