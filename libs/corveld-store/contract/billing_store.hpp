// The billing export of each silo: holds of hours that cannot be finalized without guessing, the
// resolutions pinned for them with their immutable plans, the finalized tenant-hours and the
// outbox of usage events that carries them to the billing service, tenants' exemptions, the
// silo's connection to the service with its key kept apart, and the catalog and export
// configuration. No operation here reads the clock: every time is the caller's.
//
// The billing input revision of an hour changes whenever an input of its finalization changes (a
// compute node, the billing configuration, or the evidence or finalization of the hour or either
// neighbour). A resolution is pinned only against the revision its plan was previewed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/storage_class.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/ledger/billing_export.hpp"
#include "corveld-store/ledger/disk_metering.hpp"
#include "corveld-store/tenancy/billing_catalog.hpp"
#include "corveld-store/tenancy/billing_connection.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

/// (compute node, evidence file): the key of a late-evidence item.
using EvidenceFileKey = std::pair<Uuid, Uuid>;

class BillingStore {
 public:
  virtual ~BillingStore();

  // Holds, the input revision and pinned resolutions.

  /// Stores the hold under its (silo, tenant, hour), keeping the first observation of a hold it
  /// replaces; dropped when the silo-hour has a pinned resolution.
  virtual Result<> put_billing_usage_hold(BillingUsageHold hold) = 0;
  /// Removes exactly that key (no tenant: the fleet-wide hold); an absent one is no error.
  virtual Result<> clear_billing_usage_hold(const Uuid& silo_id,
                                            const std::optional<Uuid>& tenant_id,
                                            Time period_start) = 0;
  /// The silo's holds in key order: the fleet-wide hold of an hour before its tenants' holds.
  virtual Result<std::vector<BillingUsageHold>> list_billing_usage_holds(const Uuid& silo_id) = 0;
  /// 64 bytes: the store-wide revision, then the tokens of the hour before, the hour and the
  /// hour after, each absent one as 16 zero bytes. Compare it only for equality.
  virtual Result<std::string> billing_input_revision(Time hour) = 0;
  /// Stores the resolution with its plan, its audit entry and its source-hour references when
  /// the hour's inputs are still at `expected_revision`. The first pin of a silo-hour wins: a
  /// later one gets the stored resolution back, whatever it carries.
  virtual Result<BillingHoldResolution> pin_billing_resolution(
      BillingHoldResolution resolution, BillingResolutionPlan plan, std::string expected_revision,
      std::optional<AuditOutboxEntry> audit) = 0;
  virtual Result<std::optional<BillingHoldResolution>> get_billing_resolution(
      const Uuid& silo_id, Time period_start) = 0;
  /// The silo's resolutions in hour order after `after`, at most `limit` (not clamped).
  virtual Result<std::vector<BillingHoldResolution>> list_billing_resolutions(
      const Uuid& silo_id, const std::optional<Time>& after, uint64_t limit,
      bool resolving_only) = 0;
  /// Marks the resolution complete and removes its silo-hour's holds, once every planned tenant
  /// is finalized exactly as planned.
  virtual Result<> complete_billing_resolution(const BillingHoldResolution& resolution) = 0;
  /// Keeps a digest that differs from the resolution's own and from the last one noted; true when
  /// it was kept.
  virtual Result<bool> note_billing_resolution_evidence(const Uuid& silo_id, Time period_start,
                                                        std::string evidence_digest) = 0;
  /// The references filed under exactly `source_hour`, by resolution id after `after`.
  virtual Result<std::vector<BillingResolutionReference>> list_billing_resolutions_for_source_hour(
      Time source_hour, const std::optional<Uuid>& after, uint64_t limit) = 0;
  /// Nothing is staged in memory: 0.
  virtual Result<uint64_t> sweep_billing_resolution_staging(Time cutoff, uint64_t limit) = 0;
  /// Pins file their references themselves: true.
  virtual Result<bool> backfill_billing_resolution_index(uint64_t limit) = 0;
  virtual Result<BillingResolutionPlan> get_billing_resolution_plan(
      const BillingHoldResolution& resolution) = 0;
  /// Rows of one of the plan's lists from `offset`, at most 500.
  virtual Result<BillingResolutionPlanPage> get_billing_resolution_plan_page(
      const BillingHoldResolution& resolution, BillingResolutionPlanComponent component,
      uint32_t offset, uint64_t limit) = 0;

  // Late evidence and the finalization cursor.

  virtual Result<std::vector<BillingLateEvidenceWork>> list_billing_late_evidence_work(
      const std::optional<EvidenceFileKey>& after, uint64_t limit) = 0;
  /// Compare-and-set of the item's position; no `next` finishes the item. False when the item is
  /// gone or its position is not `expected`.
  virtual Result<bool> advance_billing_late_evidence_work(const Uuid& cn_uuid, const Uuid& file_id,
                                                          const std::optional<Uuid>& expected,
                                                          const std::optional<Uuid>& next) = 0;
  /// Moves the cursor forward; an earlier or equal one leaves it.
  virtual Result<> advance_billing_finalization_cursor(const Uuid& silo_id, Time cursor) = 0;

  // Finalized usage and the export's state.

  /// Freezes a tenant-hour with the outbox events that carry it. A repeat of the same usage and
  /// events succeeds with no change; another total is refused.
  virtual Result<> finalize_billing_usage(FinalizedBillingUsage usage,
                                          std::vector<BillingUsageEvent> events) = 0;
  virtual Result<BillingExportStatus> billing_export_status(const Uuid& silo_id) = 0;
  virtual Result<std::optional<FinalizedBillingUsage>> get_finalized_billing_usage(
      const Uuid& silo_id, const Uuid& tenant_id, Time period_start) = 0;
  virtual Result<std::optional<FinalizedDiskUsage>> get_finalized_disk_usage(const Uuid& silo_id,
                                                                             const Uuid& tenant_id,
                                                                             StorageClass class_,
                                                                             Time period_start) = 0;
  virtual Result<std::optional<Time>> get_disk_metering_cutover() = 0;

  // The usage-event outbox.

  /// Leases up to `max_count` (at most 100) of the silo's due events, oldest hour first, to
  /// `owner` until `lease_expires_at`; an expired lease is taken over with a new generation.
  virtual Result<std::vector<BillingUsageEvent>> claim_billing_usage_events(const Uuid& silo_id,
                                                                            const Uuid& owner,
                                                                            Time now,
                                                                            Time lease_expires_at,
                                                                            uint64_t max_count) = 0;
  /// Applies the verdict when `owner` still holds the lease of `generation`; false when not.
  virtual Result<bool> finish_billing_usage_event(const Uuid& silo_id, const std::string& event_id,
                                                  const Uuid& owner, uint64_t generation,
                                                  BillingDeliveryResult result, Time now) = 0;
  /// Puts an exception event back on the outbox, due at `next_attempt_at`.
  virtual Result<BillingUsageEvent> retry_billing_usage_event(const Uuid& silo_id,
                                                              const std::string& event_id,
                                                              Time next_attempt_at) = 0;
  virtual Result<std::vector<BillingUsageEvent>> list_billing_usage_event_exceptions(
      const Uuid& silo_id) = 0;

  // Exemptions; each change is filed with the caller's audit entry.

  virtual Result<std::optional<BillingExemption>> get_billing_exemption(const Uuid& silo_id,
                                                                        const Uuid& tenant_id) = 0;
  /// The exemption it replaced, if any.
  virtual Result<std::optional<BillingExemption>> put_billing_exemption(BillingExemption exemption,
                                                                        AuditOutboxEntry audit) = 0;
  /// The silo's exemptions in tenant-id order.
  virtual Result<std::vector<BillingExemption>> list_billing_exemptions(const Uuid& silo_id) = 0;
  /// The exemption it removed; the audit entry is filed only then.
  virtual Result<std::optional<BillingExemption>> delete_billing_exemption(
      const Uuid& silo_id, const Uuid& tenant_id, AuditOutboxEntry audit) = 0;

  // The connection to the billing service; its key is only handed out by `resolve`.

  virtual Result<std::optional<BillingConnection>> get_billing_connection(const Uuid& silo_id) = 0;
  /// Creates the connection (endpoint and key) or changes it; each accepted patch raises the
  /// configuration generation and drops the last test. A new endpoint needs a new key.
  virtual Result<BillingConnection> patch_billing_connection(const Uuid& silo_id,
                                                             std::optional<std::string> endpoint,
                                                             std::optional<BillingSecret> api_key,
                                                             Time now) = 0;
  virtual Result<std::optional<ResolvedBillingConnection>> resolve_billing_connection(
      const Uuid& silo_id) = 0;
  virtual Result<BillingConnection> set_billing_connection_enabled(const Uuid& silo_id,
                                                                   bool enabled, Time now) = 0;
  /// Keeps the probe's result only when it ran against the current configuration.
  virtual Result<bool> record_billing_connection_test(const Uuid& silo_id,
                                                      BillingConnectionTest test) = 0;
  /// Forgets the service's identifiers for the silo: its catalog state and its tenants' billing
  /// bindings. Refused while delivery or finalization is on, unless forced.
  virtual Result<BillingProviderStateReset> reset_billing_provider_state(const Uuid& silo_id,
                                                                         bool force,
                                                                         StandingActor actor,
                                                                         Time now) = 0;

  // Catalog state and export configuration, read and written whole.

  virtual Result<std::optional<BillingCatalogState>> get_billing_catalog_state(
      const Uuid& silo_id) = 0;
  virtual Result<> put_billing_catalog_state(const Uuid& silo_id, BillingCatalogState state) = 0;
  virtual Result<std::optional<BillingExportConfig>> get_billing_export_config(
      const Uuid& silo_id) = 0;
  virtual Result<> put_billing_export_config(BillingExportConfig config) = 0;
  virtual Result<BillingExportConfig> set_billing_incomplete_policy(const Uuid& silo_id,
                                                                    IncompleteBillingPolicy policy,
                                                                    Time now) = 0;
};

}  // namespace corvel::store
