/*
 * Describes the stored records of the usage export to a billing provider and works out when an
 * incomplete hour may be finalized. The records follow a tenant-hour from finalized usage to
 * outbox events and their delivery, or to a hold and the resolution that settles it. The code at
 * the end belongs to the policy for incomplete hours: validate judges a policy, and deadline turns
 * it into an instant. Both use the same range check, so a timeout that validate refuses gives no
 * deadline either.
 */
#include "corveld-store/ledger/billing_export.hpp"

#include <limits>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(IncompleteBillingPolicy::FinalizeObservedAfter, FIELD(timeout_hours));
// A policy that reads as Unknown is refused by validate and has no deadline, so an action this
// version does not recognize cannot finalize an hour automatically.
CORVEL_UNION(IncompleteBillingPolicy,
             doc("Missing legacy policy fields deliberately select the 4-hour default."),
             internal("action"), ALTERNATIVE(Hold, "hold"),
             ALTERNATIVE(FinalizeObservedAfter, "finalize_observed_after"),
             ALTERNATIVE(Unknown, "unknown").catch_all());

// A stored configuration may lack incomplete_policy and then reads with the default, while the
// schema still lists the field as required and shows no default. Readers of the schema can thus
// count on the field, and older records stay readable.
CORVEL_RECORD(BillingExportConfig, expected_as("struct StoredConfig"),
              doc("Per-silo boundary and cursor for external usage export."), FIELD(silo_id),
              FIELD(enabled),
              FIELD(export_from).doc("First UTC hour Corvel is allowed to finalize for billing."),
              FIELD(finalization_cursor)
                  .doc("Next hour the finalizer should scan. Held hours before this cursor are "
                       "revisited independently on every pass."),
              FIELD(updated_at),
              FIELD(incomplete_policy).defaulted().schema_required().no_schema_default());

CORVEL_RECORD(BillingExportStatus, FIELD(pending), FIELD(leased), FIELD(delivered),
              FIELD(exceptions), FIELD(held_hours), FIELD(oldest_pending),
              FIELD(latest_acknowledgement));

CORVEL_RECORD(BillingDeliveryResult::Retry, FIELD(next_attempt_at), FIELD(error));
CORVEL_RECORD(BillingDeliveryResult::Exception, FIELD(error));
// Only Retry names a next attempt. Exception carries just the error, so it gives no time at which
// to try the event again.
CORVEL_UNION(BillingDeliveryResult, ALTERNATIVE(Delivered, "delivered"),
             ALTERNATIVE(Retry, "retry"), ALTERNATIVE(Exception, "exception"));

// Renaming, adding or removing a field changes what a payload is written as, which would break the
// byte-for-byte promise for events that are already stored.
CORVEL_RECORD(BillingUsageEventPayload,
              doc("Provider-neutral payload retained byte-for-byte across retries."),
              FIELD(event_id), FIELD(customer_id), FIELD(code), FIELD(timestamp),
              FIELD(properties));

CORVEL_RECORD(BillingUsageEventState::Leased, FIELD(owner), FIELD(generation), FIELD(expires_at));
// Only the leased state has data of its own: the owner, the generation and the expiry exist just
// as long as the lease does, and a change to another state drops them.
CORVEL_UNION(BillingUsageEventState, ALTERNATIVE(Pending, "pending"), ALTERNATIVE(Leased, "leased"),
             ALTERNATIVE(Delivered, "delivered"), ALTERNATIVE(Exception, "exception"));

// The attempt count, the attempt times and the last error stand beside the state and not inside
// it, so they can outlast a lease or a change of state.
CORVEL_RECORD(BillingUsageEvent,
              doc("Durable outbox record for one metric of a finalized tenant-hour."),
              FIELD(silo_id), FIELD(tenant_id), FIELD(period_start), FIELD(dimension),
              FIELD(payload), FIELD(payload_sha256), FIELD(state), FIELD(attempt_count),
              FIELD(next_attempt_at), FIELD(last_attempt_at), FIELD(acknowledged_at),
              FIELD(last_error));

CORVEL_ENUM(BillingFinalizationBasis, MEMBER(Exact, "exact"),
            MEMBER(ObservedLowerBound, "observed_lower_bound"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(BillingFinalizationTrigger, MEMBER(EvidenceComplete, "evidence_complete"),
            MEMBER(AutomaticDeadline, "automatic_deadline"), MEMBER(Operator, "operator"),
            MEMBER(Unknown, "unknown").catch_all());

// Basis and trigger are separate fields because they answer different questions: what the totals
// rest on, and what caused the hour to be finalized. An operator's decision, for example, does not
// by itself say that the totals are exact.
CORVEL_RECORD(BillingFinalizationDecision, FIELD(basis), FIELD(trigger), FIELD(resolution_id),
              FIELD(reasons), FIELD(uncovered_cn_minutes), FIELD(unknown_running_millis),
              FIELD(unknown_cpu_millis), FIELD(unknown_ram_millis), FIELD(unknown_disk_millis));

CORVEL_ENUM(
    NotBillableReason,
    doc("Why a finalized tenant-hour was recorded but produced no outbox event."),
    MEMBER(Trial, "trial")
        .doc("The tenant's standing was `pending` or `trial` when the hour finalized, or "
             "the hour began before the tenant converted."),
    MEMBER(Expired, "expired").doc("The tenant's trial had lapsed unpaid when the hour finalized."),
    MEMBER(Exempt, "exempt").doc("An operator marked the tenant billing-exempt."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("A reason a later release recorded. The hour is still not billable."));

CORVEL_RECORD(BillingExemption,
              doc("An operator's decision that a tenant's usage is finalized and kept but never "
                  "sent to the billing provider: internal and employee tenants, or a contract "
                  "customer invoiced outside the provider."),
              FIELD(silo_id), FIELD(tenant_id),
              FIELD(reason).doc("Operator-facing explanation, shown on every read."), FIELD(set_by),
              FIELD(set_at));

// Stored records are not rewritten, so a field added later must be readable as absent, as decision
// and not_billable are.
CORVEL_RECORD(FinalizedBillingUsage, doc("Immutable exact tenant totals for one UTC hour."),
              FIELD(silo_id), FIELD(tenant_id), FIELD(period_start), FIELD(period_end),
              FIELD(evidence_digest), FIELD(vcpu_hours), FIELD(ram_gib_hours),
              FIELD(disk_gib_hours), FIELD(finalized_at),
              FIELD(decision).doc("Absent on historical exact records; never rewrite them to add "
                                  "details."),
              FIELD(not_billable)
                  .doc("Set when the hour was finalized without outbox events. Absent on every "
                       "billed hour and on records written before the field existed."));

// The two observation times let one hold stand for an hour that is found incomplete again and
// again, since held hours are revisited on every pass.
CORVEL_RECORD(BillingUsageHold, doc("A closed hour that could not be finalized without guessing."),
              FIELD(silo_id), FIELD(tenant_id), FIELD(period_start), FIELD(reasons),
              FIELD(evidence_digest), FIELD(first_observed_at), FIELD(last_observed_at));

CORVEL_RECORD(BillingExpectationSnapshot, FIELD(cn_uuid), FIELD(expected_from),
              FIELD(expected_until));

CORVEL_RECORD(BillingEvidenceFileIdentity, FIELD(cn_uuid), FIELD(file_id), FIELD(summary_sha256));

CORVEL_ENUM(BillingHoldResolutionState, MEMBER(Resolving, "resolving"),
            MEMBER(Complete, "complete"), MEMBER(Unknown, "unknown").catch_all());

// The defaulted fields may be missing from a stored manifest. The value such a field then reads as
// means that nothing was recorded, and must not be taken for a real count.
CORVEL_RECORD(
    BillingHoldResolution,
    doc("Small manifest; immutable plans are stored separately in bounded chunks."), FIELD(id),
    FIELD(silo_id), FIELD(period_start), FIELD(state), FIELD(trigger), FIELD(decided_at),
    FIELD(operator_id), FIELD(operator_reason), FIELD(policy), FIELD(snapshot_digest),
    FIELD(evidence_digest), FIELD(covered_cn_minutes), FIELD(uncovered_cn_minutes),
    FIELD(tenant_count), FIELD(already_finalized_count), FIELD(event_count),
    FIELD(algorithm_version).defaulted(), FIELD(evidence_file_count).defaulted(),
    FIELD(expectation_count).defaulted(), FIELD(hold_count).defaulted(), FIELD(plan_chunks),
    FIELD(plan_format_version)
        .defaulted()
        .doc("Zero is the legacy chunk-only format; one adds directly pageable component rows "
             "while retaining the chunks as a compatibility copy."),
    FIELD(latest_evidence_digest));

// The usage and its events are planned together. For a tenant-hour that is not billable, the usage
// stands with no events.
CORVEL_RECORD(BillingPlannedTenant, FIELD(usage), FIELD(events));

CORVEL_RECORD(BillingResolutionPlan,
              doc("Persist the actual plan as well as the identities and non-file inputs that "
                  "explain it. Reconstruction is never rerun to resume a partially written hour."),
              FIELD(algorithm_version), FIELD(evidence_files), FIELD(expectations), FIELD(holds),
              FIELD(tenants));

// The four known components match the four lists of BillingResolutionPlan and of
// BillingResolutionPlanPage. A further component needs a member here and a list in both records.
CORVEL_ENUM(BillingResolutionPlanComponent, MEMBER(Evidence, "evidence"),
            MEMBER(Expectations, "expectations"), MEMBER(Holds, "holds"),
            MEMBER(Tenants, "tenants"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(BillingResolutionReference, FIELD(period_start), FIELD(resolution_id),
              FIELD(silo_id));

// The first three fields are the same ones that identify a file in BillingEvidenceFileIdentity;
// the work item adds the hour concerned and when the evidence arrived.
CORVEL_RECORD(BillingLateEvidenceWork, FIELD(summary_sha256), FIELD(cn_uuid), FIELD(file_id),
              FIELD(period_start), FIELD(received_at), FIELD(position));

CORVEL_RECORD(BillingResolutionPlanPage, FIELD(component), FIELD(evidence_files),
              FIELD(expectations), FIELD(holds), FIELD(tenants), FIELD(next_offset));

namespace {

// Both ends are inclusive. The error text in validate spells out the same two numbers, so a change
// here must be made there too.
constexpr uint32_t SHORTEST_TIMEOUT_HOURS = 2;
constexpr uint32_t LONGEST_TIMEOUT_HOURS = 720;

// Gives the timeout alternative if the policy holds one within range, and null for Hold, for
// Unknown and for a timeout out of range: 2 and 720 pass, 1 and 721 do not. The pointer leads into
// the policy passed in and is valid only while that policy lives unchanged.
const IncompleteBillingPolicy::FinalizeObservedAfter* bounded(const IncompleteBillingPolicy& p) {
  const auto* after = p.get_if<IncompleteBillingPolicy::FinalizeObservedAfter>();
  if (!after || after->timeout_hours < SHORTEST_TIMEOUT_HOURS ||
      after->timeout_hours > LONGEST_TIMEOUT_HOURS) {
    return nullptr;
  }
  return after;
}

}  // namespace

Result<> IncompleteBillingPolicy::validate() const {
  // Hold needs its own test because bounded returns null for it, just as it does for a policy that
  // must be refused.
  if (is<Hold>() || bounded(*this)) return {};
  return conflict("hold timeout must be 2 through 720 hours and the policy must be recognized");
}

// No value means that the hour has no automatic deadline. That is the answer for Hold and also for
// a policy that validate would refuse, so a caller who skipped validate does not get an instant
// from a bad timeout. The same answer covers an instant that cannot be represented.
std::optional<Time> IncompleteBillingPolicy::deadline(Time period_start) const {
  const auto* after = bounded(*this);
  if (!after) return std::nullopt;
  // The timeout runs from the end of the hour, while period_start is its beginning, hence the
  // added hour. With a timeout of 4, the delay is 5 times 3600, or 18000 seconds: an hour that
  // starts at 10:00 closes at 11:00 and has its deadline at 15:00. Widening to 64 bits first keeps
  // the arithmetic from being done in 32 bits.
  const int64_t delay = (int64_t{after->timeout_hours} + 1) * 3600;
  int64_t seconds = 0;
  // A plain signed addition would be undefined on overflow; the builtin reports it instead, and a
  // start too close to the end of the 64-bit range gives no deadline.
  if (__builtin_add_overflow(period_start.unix_seconds(), delay, &seconds)) return std::nullopt;
  // An instant beyond the range of `Time` would come back clamped, not as the deadline.
  const Time deadline = Time::from_unix(seconds, period_start.subsec_nanos());
  if (deadline.unix_seconds() != seconds) return std::nullopt;
  return deadline;
}

}  // namespace corvel::store
