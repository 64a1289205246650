// How finalized hourly tenant usage reaches the external billing service: the per-silo export
// configuration with its policy for hours of incomplete evidence, the durable outbox of usage
// events and what a delivery worker reports for one, and the records of finalization: the frozen
// tenant-hour, the holds of hours that could not be finalized without guessing, their resolutions
// and the pinned plans those resolutions write.
//
// A finalized hour and a finalized event's payload never change: the store compares a repeated
// write with what it holds, field by field, and refuses a difference.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-metering/evidence.hpp"
#include "corveld-store/tenancy/billing_catalog.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

/// What the finalizer does with an hour whose evidence is incomplete.
struct IncompleteBillingPolicy {
  struct Hold {};
  struct FinalizeObservedAfter {
    uint32_t timeout_hours = 4;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(IncompleteBillingPolicy, Hold, FinalizeObservedAfter, Unknown);

  /// Hold, or a timeout of 2 through 720 hours.
  Result<> validate() const;

  /// From when a held hour that began at `period_start` may be finalized automatically: the
  /// timeout after the hour has ended. None for a hold, an unknown policy or an unrepresentable
  /// instant.
  std::optional<Time> deadline(Time period_start) const;
};

struct BillingExportConfig {
  Uuid silo_id;
  bool enabled = false;
  Time export_from;
  Time finalization_cursor;
  Time updated_at;
  /// Stored configurations from before the policy existed read the 4-hour default.
  IncompleteBillingPolicy incomplete_policy = IncompleteBillingPolicy::FinalizeObservedAfter{4};
  CORVEL_DESCRIBED;
};

struct BillingExportStatus {
  uint64_t pending = 0;
  uint64_t leased = 0;
  uint64_t delivered = 0;
  uint64_t exceptions = 0;
  uint64_t held_hours = 0;
  std::optional<Time> oldest_pending;
  std::optional<Time> latest_acknowledgement;
  CORVEL_DESCRIBED;
};

struct BillingDeliveryResult {
  struct Delivered {};
  struct Retry {
    Time next_attempt_at;
    std::string error;
    CORVEL_DESCRIBED;
  };
  struct Exception {
    std::string error;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(BillingDeliveryResult, Delivered, Retry, Exception);
};

/// Fixed when the hour is finalized and sent unchanged on every attempt.
struct BillingUsageEventPayload {
  std::string event_id;
  std::string customer_id;
  std::string code;
  Time timestamp;
  std::map<std::string, std::string> properties;
  CORVEL_DESCRIBED;
};

struct BillingUsageEventState {
  struct Pending {};
  struct Leased {
    Uuid owner;
    uint64_t generation = 0;  ///< fences stale reports
    Time expires_at;
    CORVEL_DESCRIBED;
  };
  struct Delivered {};
  struct Exception {};
  CORVEL_ONE_OF(BillingUsageEventState, Pending, Leased, Delivered, Exception);
};

struct BillingUsageEvent {
  Uuid silo_id;
  Uuid tenant_id;
  Time period_start;
  BillingMeteringDimension dimension = BillingMeteringDimension::Unknown;
  BillingUsageEventPayload payload;
  std::string payload_sha256;
  BillingUsageEventState state;
  uint32_t attempt_count = 0;
  std::optional<Time> next_attempt_at;
  std::optional<Time> last_attempt_at;
  std::optional<Time> acknowledged_at;
  std::optional<std::string> last_error;
  CORVEL_DESCRIBED;
};

enum class BillingFinalizationBasis { Exact, ObservedLowerBound, Unknown };
CORVEL_DESCRIBED_ENUM(BillingFinalizationBasis);

enum class BillingFinalizationTrigger { EvidenceComplete, AutomaticDeadline, Operator, Unknown };
CORVEL_DESCRIBED_ENUM(BillingFinalizationTrigger);

struct BillingFinalizationDecision {
  BillingFinalizationBasis basis = BillingFinalizationBasis::Unknown;
  BillingFinalizationTrigger trigger = BillingFinalizationTrigger::Unknown;
  std::optional<Uuid> resolution_id;
  std::vector<metering::EvidenceReason> reasons;
  uint64_t uncovered_cn_minutes = 0;
  uint64_t unknown_running_millis = 0;
  uint64_t unknown_cpu_millis = 0;
  uint64_t unknown_ram_millis = 0;
  uint64_t unknown_disk_millis = 0;
  CORVEL_DESCRIBED;
};

enum class NotBillableReason { Trial, Expired, Exempt, Unknown };
CORVEL_DESCRIBED_ENUM(NotBillableReason);

struct BillingExemption {
  Uuid silo_id;
  Uuid tenant_id;
  std::string reason;
  StandingActor set_by;
  Time set_at;
  CORVEL_DESCRIBED;
};

/// A record without `decision` is an exact hour; one without `not_billable` a billed one.
struct FinalizedBillingUsage {
  Uuid silo_id;
  Uuid tenant_id;
  Time period_start;
  Time period_end;
  std::string evidence_digest;
  std::string vcpu_hours;  ///< decimal texts, compared byte for byte
  std::string ram_gib_hours;
  std::string disk_gib_hours;
  Time finalized_at;
  std::optional<BillingFinalizationDecision> decision;
  std::optional<NotBillableReason> not_billable;
  CORVEL_DESCRIBED;
};

struct BillingUsageHold {
  Uuid silo_id;
  std::optional<Uuid> tenant_id;  ///< absent: fleet-wide evidence held every tenant of the silo
  Time period_start;
  std::vector<std::string> reasons;
  std::string evidence_digest;
  Time first_observed_at;
  Time last_observed_at;
  CORVEL_DESCRIBED;
};

struct BillingExpectationSnapshot {
  Uuid cn_uuid;
  Time expected_from;
  std::optional<Time> expected_until;
  CORVEL_DESCRIBED;
};

struct BillingEvidenceFileIdentity {
  Uuid cn_uuid;
  Uuid file_id;
  std::string summary_sha256;
  CORVEL_DESCRIBED;
};

enum class BillingHoldResolutionState { Resolving, Complete, Unknown };
CORVEL_DESCRIBED_ENUM(BillingHoldResolutionState);

struct BillingHoldResolution {
  Uuid id;
  Uuid silo_id;
  Time period_start;
  BillingHoldResolutionState state = BillingHoldResolutionState::Unknown;
  BillingFinalizationTrigger trigger = BillingFinalizationTrigger::Unknown;
  Time decided_at;
  std::optional<std::string> operator_id;
  std::optional<std::string> operator_reason;
  IncompleteBillingPolicy policy;
  std::string snapshot_digest;
  std::string evidence_digest;
  uint64_t covered_cn_minutes = 0;
  uint64_t uncovered_cn_minutes = 0;
  uint64_t tenant_count = 0;
  uint64_t already_finalized_count = 0;
  uint64_t event_count = 0;
  uint32_t algorithm_version = 0;
  uint64_t evidence_file_count = 0;
  uint64_t expectation_count = 0;
  uint64_t hold_count = 0;
  uint32_t plan_chunks = 0;
  uint32_t plan_format_version = 0;
  std::optional<std::string> latest_evidence_digest;
  CORVEL_DESCRIBED;
};

struct BillingPlannedTenant {
  FinalizedBillingUsage usage;
  std::vector<BillingUsageEvent> events;  ///< empty when the hour is not billable
  CORVEL_DESCRIBED;
};

struct BillingResolutionPlan {
  uint32_t algorithm_version = 0;
  std::vector<BillingEvidenceFileIdentity> evidence_files;
  std::vector<BillingExpectationSnapshot> expectations;
  std::vector<BillingUsageHold> holds;
  std::vector<BillingPlannedTenant> tenants;
  CORVEL_DESCRIBED;
};

enum class BillingResolutionPlanComponent { Evidence, Expectations, Holds, Tenants, Unknown };
CORVEL_DESCRIBED_ENUM(BillingResolutionPlanComponent);

/// One pinned resolution as a source hour lists it: the resolution's own hour and the hours
/// either side each file it.
struct BillingResolutionReference {
  Time period_start;
  Uuid resolution_id;
  Uuid silo_id;
  CORVEL_DESCRIBED;
};

/// A metering file accepted after the finalizer may have passed its hour. `position` is the
/// finalizer's mark of how far it has taken the file: absent when the file arrives, moved only by
/// compare-and-set, and the item goes when the finalizer is done with it.
struct BillingLateEvidenceWork {
  std::string summary_sha256;
  Uuid cn_uuid;
  Uuid file_id;
  Time period_start;  ///< of the file's source
  Time received_at;
  std::optional<Uuid> position;
  CORVEL_DESCRIBED;
};

struct BillingResolutionPlanPage {
  BillingResolutionPlanComponent component = BillingResolutionPlanComponent::Unknown;
  std::vector<BillingEvidenceFileIdentity> evidence_files;
  std::vector<BillingExpectationSnapshot> expectations;
  std::vector<BillingUsageHold> holds;
  std::vector<BillingPlannedTenant> tenants;
  std::optional<uint32_t> next_offset;
  CORVEL_DESCRIBED;
};

// The rules of the outbox (billing_outbox.cpp).

/// Whether a claim of `silo_id` at `now` may take the event: due, and pending or leased until no
/// later than `now`.
bool claimable(const BillingUsageEvent& event, const Uuid& silo_id, Time now);
/// Leases the event to `owner` until `expires_at`: a take-over raises the generation, a first
/// lease starts it at 1; the attempt is counted, both stopping at the largest value.
void lease(BillingUsageEvent& event, const Uuid& owner, Time now, Time expires_at);
/// Whether `owner` holds the event's lease of `generation` (an expired one that nobody took over
/// still counts).
bool holds_lease(const BillingUsageEvent& event, const Uuid& owner, uint64_t generation);
/// The delivery verdict on a leased event; the lease goes with it.
void apply_delivery(BillingUsageEvent& event, const BillingDeliveryResult& result, Time now);
/// Puts an exception event back on the outbox; refuses any other state.
Result<> retry_exception(BillingUsageEvent& event, Time next_attempt_at);

// The rules of finalization and resolutions (billing_resolution.cpp).

/// Whether a stored tenant-hour and a repeat of it agree on everything but `finalized_at` and
/// `not_billable`.
bool same_finalization(const FinalizedBillingUsage& stored, const FinalizedBillingUsage& repeat);
/// Whether a stored event carries the same payload, digest and dimension as `event`.
bool same_payload(const BillingUsageEvent& stored, const BillingUsageEvent& event);
/// Refuses a finalization that a silo-hour's pinned resolution (or its absence) does not allow:
/// with a resolution pinned, only the usage and events its plan lists for the tenant.
Result<> check_against_pin(const BillingHoldResolution* pinned, const BillingResolutionPlan* plan,
                           const FinalizedBillingUsage& usage,
                           const std::vector<BillingUsageEvent>& events);
/// Keeps a later evidence digest that differs from the one the resolution rested on and from the
/// last one kept; whether it was kept.
bool note_evidence(BillingHoldResolution& resolution, std::string digest);
/// Up to `limit` rows (clamped to 1 through 500) of one of the plan's lists from `offset`.
Result<BillingResolutionPlanPage> plan_page(const BillingResolutionPlan& plan,
                                            BillingResolutionPlanComponent component,
                                            uint32_t offset, uint64_t limit);

}  // namespace corvel::store
