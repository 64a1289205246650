/*
 * Stores finalized usage with its outbox events, reports on a silo's export, and moves the
 * late-evidence items and the finalization cursor along. Finalizing checks the pinned resolution,
 * then any stored usage for the hour, then the event ids, and writes only after these have passed.
 * The events it stores are the ones that the export status later counts by state. Late-evidence
 * items are listed in key order and advanced by compare-and-set, so a caller lists first and then
 * passes back the position it saw.
 */
#include <limits>

#include "corveld-store/mem/billing/billing.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// The most late-evidence items one listing gives.
constexpr size_t MOST_LATE_EVIDENCE = 1000;

// Stops at the 64-bit maximum instead of wrapping, so a full counter cannot turn into 0.
void count(uint64_t& counter) {
  if (counter != std::numeric_limits<uint64_t>::max()) ++counter;
}

/// A repeat of a stored tenant-hour: the same totals, and every event it names stored with the
/// same payload.
Result<> check_repeat(const LedgerArea& ledger, const FinalizedBillingUsage& stored,
                      const FinalizedBillingUsage& usage,
                      const std::vector<BillingUsageEvent>& events) {
  if (!same_finalization(stored, usage)) return conflict("finalized billing usage is immutable");
  // Walks the events named in this call, not those stored for the hour, so a repeat without events
  // is judged by its totals alone.
  for (const BillingUsageEvent& event : events) {
    const auto found = ledger.billing_usage_events.find(event.payload.event_id);
    if (found == ledger.billing_usage_events.end()) {
      return conflict("finalized billing usage is missing an outbox event");
    }
    // Only the payload has to match, because the stored event's delivery state may have moved on
    // since it was first stored.
    if (!same_payload(found->second, event)) {
      return conflict("finalized billing event payload is immutable");
    }
  }
  return {};
}

}  // namespace

Result<> MemBilling::finalize_billing_usage(FinalizedBillingUsage usage,
                                            std::vector<BillingUsageEvent> events) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(writes("finalize_billing_usage"), [&](Inner& inner) -> Result<> {
    LedgerArea& ledger = *inner.ledger;
    // Null when no resolution is pinned for this silo and hour. The plan is reached through the
    // pin's id, so without a pin it is null as well.
    const auto* pinned = ledger.billing_resolutions.find({usage.silo_id, usage.period_start});
    // Runs ahead of the repeat test, so a repeated call has to agree with the pin too.
    TRY(check_against_pin(
        pinned, pinned ? ledger.billing_resolution_plan.find(pinned->id) : nullptr, usage, events));
    const TenantHour key{usage.silo_id, usage.tenant_id, usage.period_start};
    // A stored hour ends the call here either way, before the hour's token is replaced or anything
    // is written.
    if (const auto stored = ledger.finalized_billing_usage.find(key);
        stored != ledger.finalized_billing_usage.end()) {
      return check_repeat(ledger, stored->second, usage, events);
    }
    // All ids are tested before the first write. If the third of three events clashes, neither the
    // usage nor the first two events are stored.
    for (const BillingUsageEvent& event : events) {
      if (ledger.billing_usage_events.contains(event.payload.event_id)) {
        return conflict("billing event identity already exists");
      }
    }
    // Has to precede the next statement, which moves `usage` away and its period_start with it.
    replace_billing_hour_token(inner, usage.period_start, token);
    ledger.finalized_billing_usage.insert_or_assign(key, std::move(usage));
    for (BillingUsageEvent& event : events) {
      // A copy and not a move, because the event goes into the map next and must still carry its
      // own id.
      std::string id = event.payload.event_id;
      ledger.billing_usage_events.insert_or_assign(std::move(id), std::move(event));
    }
    return {};
  });
}

Result<BillingExportStatus> MemBilling::billing_export_status(const Uuid& silo_id) {
  return frame_.look(
      reads("billing_export_status"), [&](const Inner& inner) -> Result<BillingExportStatus> {
        BillingExportStatus status;
        for (const auto& [id, event] : inner.ledger->billing_usage_events) {
          if (event.silo_id != silo_id) continue;
          event.state.match(
              [&](const BillingUsageEventState::Pending&) {
                count(status.pending);
                // Oldest goes by the hour the usage belongs to, not by when the event was stored:
                // pending events for 14:00 and then 09:00 give 09:00. Leased events are counted
                // apart and do not affect it.
                if (!status.oldest_pending || event.period_start < *status.oldest_pending) {
                  status.oldest_pending = event.period_start;
                }
              },
              [&](const BillingUsageEventState::Leased&) { count(status.leased); },
              [&](const BillingUsageEventState::Delivered&) {
                count(status.delivered);
                // A delivered event without an acknowledgement time still counts as delivered, and
                // the latest acknowledgement stays empty until some event has one.
                if (event.acknowledged_at &&
                    (!status.latest_acknowledgement ||
                     *event.acknowledged_at > *status.latest_acknowledgement)) {
                  status.latest_acknowledgement = event.acknowledged_at;
                }
              },
              [&](const BillingUsageEventState::Exception&) { count(status.exceptions); });
        }
        for (const auto& [key, hold] : inner.ledger->billing_usage_holds) {
          // Counts one per stored hold, not per distinct hour, so holds on two tenants for the
          // same hour add 2.
          if (hold.silo_id == silo_id) count(status.held_hours);
        }
        return status;
      });
}

Result<std::optional<FinalizedBillingUsage>> MemBilling::get_finalized_billing_usage(
    const Uuid& silo_id, const Uuid& tenant_id, Time period_start) {
  return frame_.look(reads("get_finalized_billing_usage"),
                     [&](const Inner& inner) -> Result<std::optional<FinalizedBillingUsage>> {
                       return copy_if_stored(inner.ledger->finalized_billing_usage,
                                             TenantHour{silo_id, tenant_id, period_start});
                     });
}

Result<std::optional<FinalizedDiskUsage>> MemBilling::get_finalized_disk_usage(
    const Uuid& silo_id, const Uuid& tenant_id, StorageClass class_, Time period_start) {
  return frame_.look(reads("get_finalized_disk_usage"),
                     [&](const Inner& inner) -> Result<std::optional<FinalizedDiskUsage>> {
                       // In this key the hour stands second, ahead of the tenant, unlike in
                       // TenantHour.
                       return copy_if_stored(
                           inner.ledger->finalized_disk_usage,
                           DiskTenantHour{silo_id, period_start, tenant_id, class_});
                     });
}

Result<std::optional<Time>> MemBilling::get_disk_metering_cutover() {
  return frame_.look(reads("get_disk_metering_cutover"),
                     [](const Inner& inner) -> Result<std::optional<Time>> {
                       return inner.ledger->disk_metering_cutover;
                     });
}

Result<std::vector<BillingLateEvidenceWork>> MemBilling::list_billing_late_evidence_work(
    const std::optional<EvidenceFileKey>& after, uint64_t limit) {
  return frame_.look(reads("list_billing_late_evidence_work"),
                     [&](const Inner& inner) -> Result<std::vector<BillingLateEvidenceWork>> {
                       // A larger request is cut to the cap, so a caller that wants 5000 items has
                       // to page on with `after`.
                       const size_t most = clamp_limit(limit, MOST_LATE_EVIDENCE);
                       const auto& work = inner.ledger->billing_late_evidence_work;
                       std::vector<BillingLateEvidenceWork> items;
                       // upper_bound skips `after` itself and does not need it to be stored, so
                       // paging carries on even if that item was removed between two calls.
                       for (auto at = after ? work.upper_bound(*after) : work.begin();
                            at != work.end() && items.size() < most; ++at) {
                         items.push_back(at->second);
                       }
                       return items;
                     });
}

Result<bool> MemBilling::advance_billing_late_evidence_work(const Uuid& cn_uuid,
                                                            const Uuid& file_id,
                                                            const std::optional<Uuid>& expected,
                                                            const std::optional<Uuid>& next) {
  return frame_.change(writes("advance_billing_late_evidence_work"),
                       [&](Inner& inner) -> Result<bool> {
                         auto& work = inner.ledger->billing_late_evidence_work;
                         const auto found = work.find({cn_uuid, file_id});
                         // Both positions are optional, so an empty `expected` matches an item
                         // that has no position yet. If two callers both expect A and the first
                         // moves the item to B, the second finds B and gets false.
                         if (found == work.end() || found->second.position != expected) {
                           return false;
                         }
                         if (next) {
                           found->second.position = next;
                         } else {
                           work.erase(found);
                         }
                         return true;
                       });
}

Result<> MemBilling::advance_billing_finalization_cursor(const Uuid& silo_id, Time cursor) {
  return frame_.change(writes("advance_billing_finalization_cursor"),
                       [&](Inner& inner) -> Result<> {
                         auto& configs = inner.ledger->billing_export_config.in_place();
                         BillingExportConfig* config = TRY(stored(configs, silo_id));
                         // With the cursor stored at 12:00, a call for 11:00 succeeds and leaves
                         // 12:00 in place, so late or repeated calls cannot take it back. The
                         // configuration's updated_at is not touched.
                         if (cursor > config->finalization_cursor)
                           config->finalization_cursor = cursor;
                         return {};
                       });
}

}  // namespace corvel::store::mem
