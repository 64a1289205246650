/*
 * Guards what may be written for a finalized hour and serves a pinned plan in pages. A write is
 * held against two things: the stored copy, if the hour was written before, and the resolution
 * pinned for its silo-hour, if there is one. Nothing here reads or writes the store; callers bring
 * the records and act on the answer.
 */
#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/ledger/billing_export.hpp"

namespace corvel::store {
namespace {

constexpr uint64_t MOST_PLAN_ROWS = 500;

/// The rows of `list` from `offset`, and the offset of the next page.
template <class Row>
std::optional<uint32_t> cut(const std::vector<Row>& list, uint32_t offset, uint64_t limit,
                            std::vector<Row>& rows) {
  // An offset past the end gives an empty page instead of iterators out of range: offset 700 in a
  // list of 600 makes start and end both 600.
  const uint64_t start = std::min<uint64_t>(offset, list.size());
  const uint64_t end = std::min<uint64_t>(start + limit, list.size());
  rows.assign(list.begin() + static_cast<ptrdiff_t>(start),
              list.begin() + static_cast<ptrdiff_t>(end));
  // Summed in 64 bits so that a large offset cannot wrap. With 1200 rows and a limit of 500,
  // offset 500 names 1000 as next; offset 1000 returns the last 200 rows and, as 1500 is past the
  // end, no next offset.
  const uint64_t next = uint64_t{offset} + limit;
  if (next < list.size()) return static_cast<uint32_t>(next);
  return std::nullopt;
}

}  // namespace

bool same_finalization(const FinalizedBillingUsage& stored, const FinalizedBillingUsage& repeat) {
  return stored.silo_id == repeat.silo_id && stored.tenant_id == repeat.tenant_id &&
         stored.period_start == repeat.period_start && stored.period_end == repeat.period_end &&
         stored.evidence_digest == repeat.evidence_digest &&
         stored.vcpu_hours == repeat.vcpu_hours && stored.ram_gib_hours == repeat.ram_gib_hours &&
         stored.disk_gib_hours == repeat.disk_gib_hours && stored.decision == repeat.decision;
}

bool same_payload(const BillingUsageEvent& stored, const BillingUsageEvent& event) {
  return stored.payload == event.payload && stored.payload_sha256 == event.payload_sha256 &&
         stored.dimension == event.dimension;
}

Result<> check_against_pin(const BillingHoldResolution* pinned, const BillingResolutionPlan* plan,
                           const FinalizedBillingUsage& usage,
                           const std::vector<BillingUsageEvent>& events) {
  // A usage without a decision and a decision without a resolution both come out as absent.
  const std::optional<Uuid> named =
      usage.decision ? usage.decision->resolution_id : std::optional<Uuid>{};
  if (!pinned) {
    if (named) return conflict("billing resolution is not pinned");
    return {};
  }
  // An absent name never equals the pinned id, so once a resolution is pinned even an exact hour
  // is refused.
  if (named != pinned->id) return conflict("billing hour has a pinned resolution");
  // Without a plan control falls through to the refusal: a pin alone admits nothing.
  if (plan) {
    const auto planned =
        std::ranges::find_if(plan->tenants, [&](const BillingPlannedTenant& tenant) {
          return tenant.usage.tenant_id == usage.tenant_id;
        });
    // Events are compared as a sequence, so their number and order must match the plan too. A
    // tenant the plan does not list is refused in the same way.
    if (planned != plan->tenants.end() && planned->usage == usage && planned->events == events) {
      return {};
    }
  }
  return conflict("tenant differs from pinned plan");
}

// Remembers one later digest, not a history. For a resolution resting on A, the arrivals B, B, C,
// B return true, false, true, true; a further A returns false and leaves B in place.
bool note_evidence(BillingHoldResolution& resolution, std::string digest) {
  if (digest == resolution.evidence_digest) return false;
  if (resolution.latest_evidence_digest == digest) return false;
  resolution.latest_evidence_digest = std::move(digest);
  return true;
}

Result<BillingResolutionPlanPage> plan_page(const BillingResolutionPlan& plan,
                                            BillingResolutionPlanComponent component,
                                            uint32_t offset, uint64_t limit) {
  // A limit of 0 would make cut return the offset it was given, and a caller following next_offset
  // would never finish.
  limit = std::clamp<uint64_t>(limit, 1, MOST_PLAN_ROWS);
  BillingResolutionPlanPage page{.component = component};
  switch (component) {
    case BillingResolutionPlanComponent::Evidence:
      page.next_offset = cut(plan.evidence_files, offset, limit, page.evidence_files);
      break;
    case BillingResolutionPlanComponent::Expectations:
      page.next_offset = cut(plan.expectations, offset, limit, page.expectations);
      break;
    case BillingResolutionPlanComponent::Holds:
      page.next_offset = cut(plan.holds, offset, limit, page.holds);
      break;
    case BillingResolutionPlanComponent::Tenants:
      page.next_offset = cut(plan.tenants, offset, limit, page.tenants);
      break;
    case BillingResolutionPlanComponent::Unknown:
      return conflict("unknown billing resolution plan component");
  }
  return page;
}

}  // namespace corvel::store
