/*
 * Keeps the holds on a silo's billing hours and the resolutions that settle them. A caller reads
 * the input revision, prepares a plan and pins it; the pin fails if the inputs have moved since.
 * Once each planned tenant's usage is finalized as planned, completing the resolution marks it
 * Complete and drops the hour's holds. Resolutions are stored by silo and hour, their plans by
 * resolution id, so completion consults both. The remaining methods list, page and annotate these
 * records.
 */
#include <memory>

#include "corveld-store/mem/billing/billing.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// The most references one listing by source hour gives.
constexpr size_t MOST_SOURCE_REFERENCES = 1000;

}  // namespace

std::unique_ptr<BillingStore> make_billing_store(Frame& frame) {
  return std::make_unique<MemBilling>(frame);
}

// Inserts or replaces the hold filed under silo, optional tenant and hour.
Result<> MemBilling::put_billing_usage_hold(BillingUsageHold hold) {
  return frame_.change(writes("put_billing_usage_hold"), [&](Inner& inner) -> Result<> {
    LedgerArea& ledger = *inner.ledger;
    // An hour with a resolution, whatever its state, takes no more holds, and the call still
    // succeeds. Without this check a late report could bring back a hold after completion erased
    // it.
    if (ledger.billing_resolutions.contains({hold.silo_id, hold.period_start})) return {};
    const HoldKey key{hold.silo_id, hold.tenant_id, hold.period_start};
    if (const auto found = ledger.billing_usage_holds.find(key);
        found != ledger.billing_usage_holds.end()) {
      // A repeated report replaces the hold but keeps when it was first seen: observed at 05:00
      // and put again at 07:00, it still says 05:00.
      hold.first_observed_at = found->second.first_observed_at;
    }
    ledger.billing_usage_holds.insert_or_assign(key, std::move(hold));
    return {};
  });
}

Result<> MemBilling::clear_billing_usage_hold(const Uuid& silo_id,
                                              const std::optional<Uuid>& tenant_id,
                                              Time period_start) {
  return frame_.change(writes("clear_billing_usage_hold"), [&](Inner& inner) -> Result<> {
    // A missing tenant is a key of its own: it clears the hold filed without a tenant, not those
    // of the hour's tenants. Erasing a hold that isn't there succeeds too.
    inner.ledger->billing_usage_holds.erase({silo_id, tenant_id, period_start});
    return {};
  });
}

Result<std::vector<BillingUsageHold>> MemBilling::list_billing_usage_holds(const Uuid& silo_id) {
  return frame_.look(reads("list_billing_usage_holds"),
                     [&](const Inner& inner) -> Result<std::vector<BillingUsageHold>> {
                       std::vector<BillingUsageHold> holds;
                       for (const auto& [key, hold] : inner.ledger->billing_usage_holds) {
                         if (hold.silo_id == silo_id) holds.push_back(hold);
                       }
                       return holds;
                     });
}

// Gives the value a caller hands back as `expected_revision` when pinning; both sides compute it
// with the same function, so equal inputs compare equal.
Result<std::string> MemBilling::billing_input_revision(Time hour) {
  return frame_.look(
      reads("billing_input_revision"),
      [&](const Inner& inner) -> Result<std::string> { return billing_revision_for(inner, hour); });
}

// The first pin of a silo-hour wins; later calls get the stored resolution back.
Result<BillingHoldResolution> MemBilling::pin_billing_resolution(
    BillingHoldResolution resolution, BillingResolutionPlan plan, std::string expected_revision,
    std::optional<AuditOutboxEntry> audit) {
  return frame_.change(
      writes("pin_billing_resolution"), [&](Inner& inner) -> Result<BillingHoldResolution> {
        LedgerArea& ledger = *inner.ledger;
        const SiloHour key{resolution.silo_id, resolution.period_start};
        // Comes before the revision check, so repeating a pin whose inputs have since changed
        // returns the pinned record instead of a conflict. The new plan and audit entry are then
        // dropped.
        if (const auto* pinned = ledger.billing_resolutions.find(key)) return *pinned;
        // Computed again inside the change that stores the plan, so a plan previewed from older
        // inputs is turned away before anything is written.
        if (billing_revision_for(inner, resolution.period_start) != expected_revision) {
          return conflict("billing inputs changed; preview again");
        }
        // The plan goes in first: if it can't be stored, the call returns before the audit entry
        // is filed or the hour is pinned, and no resolution is left without its plan.
        TRY(ledger.billing_resolution_plan.put(resolution.id, std::move(plan)));
        if (audit) file_audit(inner, std::move(*audit));
        TRY(ledger.billing_resolutions.put(key, resolution));
        return resolution;
      });
}

Result<std::optional<BillingHoldResolution>> MemBilling::get_billing_resolution(const Uuid& silo_id,
                                                                                Time period_start) {
  return frame_.look(reads("get_billing_resolution"),
                     [&](const Inner& inner) -> Result<std::optional<BillingHoldResolution>> {
                       return copy_if_stored(inner.ledger->billing_resolutions,
                                             SiloHour{silo_id, period_start});
                     });
}

// Pages by hour: pass the last hour received as `after` to get the next page. This needs the map
// to yield a silo's hours in ascending order. With hours 1, 2 and 3 and a limit of 2, the first
// call gives 1 and 2, and `after` = 2 gives 3.
Result<std::vector<BillingHoldResolution>> MemBilling::list_billing_resolutions(
    const Uuid& silo_id, const std::optional<Time>& after, uint64_t limit, bool resolving_only) {
  return frame_.look(
      reads("list_billing_resolutions"),
      [&](const Inner& inner) -> Result<std::vector<BillingHoldResolution>> {
        std::vector<BillingHoldResolution> found;
        for (const auto& [key, resolution] : inner.ledger->billing_resolutions) {
          // Tested before anything is added, so a limit of 0 gives an empty list.
          if (found.size() >= limit) break;
          if (resolution.silo_id != silo_id) continue;
          if (after && !(resolution.period_start > *after)) continue;
          if (resolving_only && resolution.state != BillingHoldResolutionState::Resolving) continue;
          found.push_back(resolution);
        }
        return found;
      });
}

Result<> MemBilling::complete_billing_resolution(const BillingHoldResolution& resolution) {
  return frame_.change(writes("complete_billing_resolution"), [&](Inner& inner) -> Result<> {
    LedgerArea& ledger = *inner.ledger;
    const BillingResolutionPlan* plan = TRY(stored(ledger.billing_resolution_plan, resolution.id));
    // The finalized usage must equal the planned one in full, not merely exist. One tenant missing
    // or different stops the completion before anything is changed; a plan without tenants passes.
    for (const BillingPlannedTenant& tenant : plan->tenants) {
      const auto finalized = ledger.finalized_billing_usage.find(
          {resolution.silo_id, tenant.usage.tenant_id, resolution.period_start});
      if (finalized == ledger.finalized_billing_usage.end() || finalized->second != tenant.usage) {
        return conflict("resolution has unfinished tenants");
      }
    }
    const SiloHour key{resolution.silo_id, resolution.period_start};
    const BillingHoldResolution* pinned = TRY(stored(ledger.billing_resolutions, key));
    // The plan was found by id, but the record to be marked is found by silo and hour. Comparing
    // ids keeps one resolution from completing an hour pinned by another.
    if (pinned->id != resolution.id) return conflict("resolution identity changed");
    // Just the state is written; the other fields of the caller's copy are not stored, so an
    // outdated copy can't overwrite the record.
    ledger.billing_resolutions.in_place().at(key).state = BillingHoldResolutionState::Complete;
    // The tenant is left out of the comparison, so the hour's holds go whether or not they name a
    // tenant.
    std::erase_if(ledger.billing_usage_holds, [&](const auto& entry) {
      const auto& [silo, tenant, hour] = entry.first;
      return silo == resolution.silo_id && hour == resolution.period_start;
    });
    return {};
  });
}

Result<bool> MemBilling::note_billing_resolution_evidence(const Uuid& silo_id, Time period_start,
                                                          std::string evidence_digest) {
  return frame_.change(writes("note_billing_resolution_evidence"),
                       [&](Inner& inner) -> Result<bool> {
                         auto& records = inner.ledger->billing_resolutions.in_place();
                         const auto found = records.find({silo_id, period_start});
                         // An hour that was never pinned answers false, not an error.
                         if (found == records.end()) return false;
                         return note_evidence(found->second, std::move(evidence_digest));
                       });
}

Result<std::vector<BillingResolutionReference>>
MemBilling::list_billing_resolutions_for_source_hour(Time source_hour,
                                                     const std::optional<Uuid>& after,
                                                     uint64_t limit) {
  return frame_.look(
      reads("list_billing_resolutions_for_source_hour"),
      [&](const Inner& inner) -> Result<std::vector<BillingResolutionReference>> {
        const size_t most = clamp_limit(limit, MOST_SOURCE_REFERENCES);
        const auto& sources =
            inner.ledger->billing_resolutions.billing_resolutions_by_source_hour.entries();
        // With `after`, the walk starts just past that resolution, so the next page doesn't repeat
        // it: of ids 3, 5 and 8, `after` = 5 begins at 8.
        auto at = after ? sources.upper_bound(HourOf{source_hour, *after})
                        : sources.lower_bound(HourOf{source_hour, Uuid{}});
        std::vector<BillingResolutionReference> references;
        // The index runs on into later source hours, so the walk must stop when the hour changes,
        // not just at the end or at the limit.
        for (; at != sources.end() && at->first.first == source_hour && references.size() < most;
             ++at) {
          // A resolution id is one resolution's: the first silo-hour filed under it stands.
          const auto& [silo_id, period_start] = *at->second.begin();
          references.push_back({.period_start = period_start,
                                .resolution_id = at->first.second,
                                .silo_id = silo_id});
        }
        return references;
      });
}

// Pinning writes the plan and the resolution in one change and leaves nothing staged, so there is
// nothing to sweep and the count is 0.
Result<uint64_t> MemBilling::sweep_billing_resolution_staging(Time /*cutoff*/, uint64_t /*limit*/) {
  return 0;
}

// The index by source hour is part of the resolutions table itself, so the backfill reports itself
// done at once.
Result<bool> MemBilling::backfill_billing_resolution_index(uint64_t /*limit*/) {
  return true;
}

Result<BillingResolutionPlan> MemBilling::get_billing_resolution_plan(
    const BillingHoldResolution& resolution) {
  return frame_.look(reads("get_billing_resolution_plan"),
                     [&](const Inner& inner) -> Result<BillingResolutionPlan> {
                       // Looked up by the resolution's id alone; its silo and hour play no part.
                       // The caller gets a copy, and an id without a plan gives an error.
                       return *TRY(stored(inner.ledger->billing_resolution_plan, resolution.id));
                     });
}

Result<BillingResolutionPlanPage> MemBilling::get_billing_resolution_plan_page(
    const BillingHoldResolution& resolution, BillingResolutionPlanComponent component,
    uint32_t offset, uint64_t limit) {
  // Copies the whole plan for each page and cuts the page outside the frame, so a missing plan
  // fails just as in the call above.
  const BillingResolutionPlan plan = TRY(get_billing_resolution_plan(resolution));
  return plan_page(plan, component, offset, limit);
}

}  // namespace corvel::store::mem
