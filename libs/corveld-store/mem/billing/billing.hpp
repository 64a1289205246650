// The billing export of the in-memory store. The bodies are split by subject: resolutions.cpp
// (holds, the input revision, pinned resolutions and their plans), finalization.cpp (finalized
// usage, the export's status, late evidence and the cursor), outbox.cpp (the usage-event outbox)
// and connection.cpp (exemptions, the connection and its key, the provider reset, catalog state
// and export configuration).
#pragma once

#include "corveld-store/contract/billing_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Implements the BillingStore contract over a borrowed Frame and keeps no state beyond that
// reference. Reads of exemptions, connections, catalog state and finalized usage run against a
// const view of the stored state and hand back copies, while edits run inside one change of the
// frame. Where an operation returns an optional, an empty value means that nothing is stored,
// which is not an error.
class MemBilling final : public BillingStore {
 public:
  explicit MemBilling(Frame& frame) : frame_(frame) {}

  Result<> put_billing_usage_hold(BillingUsageHold hold) override;
  Result<> clear_billing_usage_hold(const Uuid& silo_id, const std::optional<Uuid>& tenant_id,
                                    Time period_start) override;
  Result<std::vector<BillingUsageHold>> list_billing_usage_holds(const Uuid& silo_id) override;
  Result<std::string> billing_input_revision(Time hour) override;
  Result<BillingHoldResolution> pin_billing_resolution(
      BillingHoldResolution resolution, BillingResolutionPlan plan, std::string expected_revision,
      std::optional<AuditOutboxEntry> audit) override;
  Result<std::optional<BillingHoldResolution>> get_billing_resolution(const Uuid& silo_id,
                                                                      Time period_start) override;
  Result<std::vector<BillingHoldResolution>> list_billing_resolutions(
      const Uuid& silo_id, const std::optional<Time>& after, uint64_t limit,
      bool resolving_only) override;
  Result<> complete_billing_resolution(const BillingHoldResolution& resolution) override;
  Result<bool> note_billing_resolution_evidence(const Uuid& silo_id, Time period_start,
                                                std::string evidence_digest) override;
  Result<std::vector<BillingResolutionReference>> list_billing_resolutions_for_source_hour(
      Time source_hour, const std::optional<Uuid>& after, uint64_t limit) override;
  Result<uint64_t> sweep_billing_resolution_staging(Time cutoff, uint64_t limit) override;
  Result<bool> backfill_billing_resolution_index(uint64_t limit) override;
  Result<BillingResolutionPlan> get_billing_resolution_plan(
      const BillingHoldResolution& resolution) override;
  Result<BillingResolutionPlanPage> get_billing_resolution_plan_page(
      const BillingHoldResolution& resolution, BillingResolutionPlanComponent component,
      uint32_t offset, uint64_t limit) override;

  // Lists in key order, starting strictly after `after`, or at the first item when it is empty.
  // Passing the key of the last item of one page gives the next page.
  Result<std::vector<BillingLateEvidenceWork>> list_billing_late_evidence_work(
      const std::optional<EvidenceFileKey>& after, uint64_t limit) override;
  // A compare-and-set on the item's position. Gives false and changes nothing when the item is
  // absent or its position is not `expected`; an empty `next` removes the item.
  Result<bool> advance_billing_late_evidence_work(const Uuid& cn_uuid, const Uuid& file_id,
                                                  const std::optional<Uuid>& expected,
                                                  const std::optional<Uuid>& next) override;
  // The silo's export configuration has to be stored already, since the cursor is one of its
  // fields.
  Result<> advance_billing_finalization_cursor(const Uuid& silo_id, Time cursor) override;

  // Stores a tenant-hour once, together with its events. Sending the same hour again with equal
  // totals and payloads succeeds and stores nothing, while a difference is a conflict.
  Result<> finalize_billing_usage(FinalizedBillingUsage usage,
                                  std::vector<BillingUsageEvent> events) override;
  // Computed afresh on each call by walking the stored events and holds of all silos, so its cost
  // grows with the whole store and not just with this silo.
  Result<BillingExportStatus> billing_export_status(const Uuid& silo_id) override;
  Result<std::optional<FinalizedBillingUsage>> get_finalized_billing_usage(
      const Uuid& silo_id, const Uuid& tenant_id, Time period_start) override;
  Result<std::optional<FinalizedDiskUsage>> get_finalized_disk_usage(const Uuid& silo_id,
                                                                     const Uuid& tenant_id,
                                                                     StorageClass class_,
                                                                     Time period_start) override;
  Result<std::optional<Time>> get_disk_metering_cutover() override;

  Result<std::vector<BillingUsageEvent>> claim_billing_usage_events(const Uuid& silo_id,
                                                                    const Uuid& owner, Time now,
                                                                    Time lease_expires_at,
                                                                    uint64_t max_count) override;
  Result<bool> finish_billing_usage_event(const Uuid& silo_id, const std::string& event_id,
                                          const Uuid& owner, uint64_t generation,
                                          BillingDeliveryResult result, Time now) override;
  Result<BillingUsageEvent> retry_billing_usage_event(const Uuid& silo_id,
                                                      const std::string& event_id,
                                                      Time next_attempt_at) override;
  Result<std::vector<BillingUsageEvent>> list_billing_usage_event_exceptions(
      const Uuid& silo_id) override;

  Result<std::optional<BillingExemption>> get_billing_exemption(const Uuid& silo_id,
                                                                const Uuid& tenant_id) override;
  // Gives the exemption that this one replaced, or empty when it is the first for its silo and
  // tenant. The audit entry is filed in the same change.
  Result<std::optional<BillingExemption>> put_billing_exemption(BillingExemption exemption,
                                                                AuditOutboxEntry audit) override;
  Result<std::vector<BillingExemption>> list_billing_exemptions(const Uuid& silo_id) override;
  // Gives the removed exemption, or empty when there was none, in which case the audit entry is
  // not filed.
  Result<std::optional<BillingExemption>> delete_billing_exemption(const Uuid& silo_id,
                                                                   const Uuid& tenant_id,
                                                                   AuditOutboxEntry audit) override;

  Result<std::optional<BillingConnection>> get_billing_connection(const Uuid& silo_id) override;
  // At least one of endpoint and key must be given, or the call is a conflict. The key is stored
  // as a credential of its own, apart from the connection that is returned.
  Result<BillingConnection> patch_billing_connection(const Uuid& silo_id,
                                                     std::optional<std::string> endpoint,
                                                     std::optional<BillingSecret> api_key,
                                                     Time now) override;
  // Empty when the silo has no connection, but a conflict when it has one without a credential, so
  // a result that holds a value has both halves.
  Result<std::optional<ResolvedBillingConnection>> resolve_billing_connection(
      const Uuid& silo_id) override;
  Result<BillingConnection> set_billing_connection_enabled(const Uuid& silo_id, bool enabled,
                                                           Time now) override;
  // Gives false, and records nothing, when the test names another configuration generation than
  // the connection now has.
  Result<bool> record_billing_connection_test(const Uuid& silo_id,
                                              BillingConnectionTest test) override;
  // Clears the silo's catalog state and the billing part of its tenants' standings. Without
  // `force` it refuses while delivery or export finalization is enabled, provided there is
  // something to clear.
  Result<BillingProviderStateReset> reset_billing_provider_state(const Uuid& silo_id, bool force,
                                                                 StandingActor actor,
                                                                 Time now) override;

  Result<std::optional<BillingCatalogState>> get_billing_catalog_state(
      const Uuid& silo_id) override;
  Result<> put_billing_catalog_state(const Uuid& silo_id, BillingCatalogState state) override;
  Result<std::optional<BillingExportConfig>> get_billing_export_config(
      const Uuid& silo_id) override;
  // Takes the whole configuration, finalization cursor included, so a caller editing one field
  // must carry the others over.
  Result<> put_billing_export_config(BillingExportConfig config) override;
  // Changes the policy of a configuration that is already stored and gives back the result; it
  // does not create one.
  Result<BillingExportConfig> set_billing_incomplete_policy(const Uuid& silo_id,
                                                            IncompleteBillingPolicy policy,
                                                            Time now) override;

 private:
  // Shared with whoever made this object, and must outlive it.
  Frame& frame_;
};

}  // namespace corvel::store::mem
