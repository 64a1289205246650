/*
 * Describes the standing records for the record layer and computes how a tenant's standing
 * changes: by an explicit move (`next`), by an arriving proof (`advance_standing`), or by a change
 * to its billing identifiers (`advance_billing`, `forget_billing`). Each of these works on a copy
 * and returns the new record, so nothing takes effect until the caller stores it. Each successful
 * change raises `billing_epoch` by one, and `check_epoch` lets a writer that read an older epoch
 * be refused. The proof and billing predicates are shared, so changing one shifts admission,
 * checkout and the start of billing together.
 */
#include "corveld-store/tenancy/standing.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(
    StandingStatus,
    doc("The lifecycle a tenant moves through, from signup to closure. It is the only "
        "machine-readable statement of the tenant's standing."),
    MEMBER(Pending, "pending")
        .doc("Created and email proven, admission not yet met. May read, may not provision."),
    MEMBER(Trial, "trial")
        .doc("Admitted on trial terms: provisioning allowed under a tighter ceiling than a paying "
             "tenant's."),
    MEMBER(Active, "active").doc("Admission met. Normal operation."),
    MEMBER(Grace, "grace")
        .doc("Money is late. Existing workloads keep running and provisioning is refused, so the "
             "tenant is not destroyed by a failed card before a human has looked."),
    MEMBER(Restricted, "restricted")
        .doc("Flagged by review or a velocity rule. Existing workloads keep running; new "
             "provisioning is refused."),
    MEMBER(Expired, "expired")
        .doc("A trial ended with no payment method. Workloads are stopped and kept until "
             "`expires_at`, after which they may be deleted. Unlike `Suspended`, a payment proof "
             "promotes it back to `Active`."),
    MEMBER(Suspended, "suspended").doc("Operator or automated abuse response. Workloads stopped."),
    MEMBER(Closed, "closed").doc("Terminal."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("A state this version does not recognize. Treated as the most restrictive state."));

CORVEL_ENUM(AdmissionRequirement, doc("What a tenant must satisfy before it may provision."),
            MEMBER(EmailOnly, "email-only")
                .doc("A proven email address is enough. The weakest gate, for an install that is "
                     "not selling to strangers."),
            MEMBER(Payment, "payment")
                .doc("Money has to have moved. The strongest gate this system has, and the "
                     "default, because a control whose default is off is decoration."),
            MEMBER(ManualReview, "manual-review").doc("A human decides."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(AdmissionProof, doc("Evidence that an admission requirement has been met."),
            MEMBER(EmailVerified, "email-verified"),
            MEMBER(PaymentMethodVerified, "payment-method-verified")
                .doc("A payment method was accepted and the subscription reached active. This is "
                     "the gate in force (decision 2026-08-21)."),
            MEMBER(PaymentSettled, "payment-settled")
                .doc("An invoice was actually paid, so money moved. Stronger than "
                     "[`AdmissionProof::PaymentMethodVerified`] and recorded whenever it arrives, "
                     "but not required for admission."),
            MEMBER(ManualApproval, "manual-approval"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_NEWTYPE(StandingActor::Operator, id);
CORVEL_NEWTYPE(StandingActor::Saga, id);
CORVEL_UNION(StandingActor,
             doc("Who moved a tenant's standing, recorded so that every transition is "
                 "attributable."),
             adjacent("kind", "id"),
             ALTERNATIVE(System, "system")
                 .doc("An automated path with no human behind it: a webhook, a sweep."),
             ALTERNATIVE(Operator, "operator"), ALTERNATIVE(Saga, "saga"),
             ALTERNATIVE(Unknown, "unknown")
                 .catch_all()
                 .doc("An actor kind written by a newer version. Any unrecognised kind decodes to "
                      "it and its id is dropped."));

CORVEL_RECORD(CheckoutClaim,
              doc("The claim of one onboarding run to open a checkout: the `checkout_claim` of a "
                  "`BillingBinding`."),
              FIELD(token), FIELD(claimed_at));

CORVEL_RECORD(
    BillingBinding,
    doc("The billing provider's identifiers for one tenant. They are held locally because the "
        "provider's paid-invoice notification carries only the provider's customer id: the "
        "binding is the reverse index that answers which tenant it is about, without calling the "
        "provider back with a value taken from an unauthenticated notification. The customer id "
        "and the checkout session id have different lifecycles and are therefore separate "
        "fields."),
    FIELD(provider_customer_id)
        .doc("Opaque id of the tenant's customer at the provider; set once and never changed for "
             "a given tenant."),
    FIELD(linked_at).doc("When `provider_customer_id` was first linked; it does not move when "
                         "`checkout_session_id` is replaced."),
    FIELD(checkout_session_id)
        .doc("The provider's id of the checkout session currently open for this tenant, if one "
             "is."),
    FIELD(credited_checkout_session_id)
        .doc("The last checkout session whose payment admitted this tenant."),
    FIELD(checkout_claim).doc("The onboarding run now allowed to open a checkout."));

CORVEL_RECORD(
    TenantStanding,
    doc("Whether a tenant may consume resources, and why. An absent record reads as the active "
        "default standing, which is safe only because a tenant created by signup gets its "
        "standing in the same store transaction as the tenant itself. No configuration key admits "
        "a tenant or bypasses the standing: an operator changes the standing, naming an actor."),
    FIELD(tenant_id), FIELD(status),
    FIELD(admission).doc("What this tenant must satisfy before it may provision."),
    FIELD(satisfied).doc(
        "The proofs recorded so far, each at most once, in order of first arrival. A proof "
        "is never silently dropped."),
    FIELD(reason).doc("Operator-facing explanation of the current status; never a machine-readable "
                      "discriminator."),
    FIELD(status_since)
        .doc("When `status` last changed, as distinct from when the record was last written."),
    FIELD(expires_at)
        .doc("On a trial standing, when the trial is reaped if no payment-method proof has landed "
             "by then; on an expired standing, the time after which its stopped workloads may be "
             "deleted."),
    FIELD(billable_from)
        .doc("When the tenant last moved from a never-billed status (pending, trial, expired) to "
             "any other status. Usage hours that began before it stay unbilled."),
    FIELD(updated_at), FIELD(updated_by),
    FIELD(billing_epoch)
        .doc("Monotonic fence for billing-driven transitions: every transition adds one, and a "
             "change that carries the epoch its author read is applied only while the stored "
             "epoch still equals it."),
    FIELD(billing).doc("The billing provider's customer, once one exists."));

// Both `next` and `advance_standing` use this to decide when billing starts. `Unknown` is not in
// the set, so a move from `Pending` to `Unknown` counts as leaving the unbilled statuses.
bool is_never_billed(StandingStatus status) {
  return status == StandingStatus::Pending || status == StandingStatus::Trial ||
         status == StandingStatus::Expired;
}

// Either proof is enough wherever payment is asked for; a settled invoice does not need the
// verified method beside it.
bool is_payment_proof(AdmissionProof proof) {
  return proof == AdmissionProof::PaymentMethodVerified || proof == AdmissionProof::PaymentSettled;
}

// An empty list of proofs meets no requirement, `EmailOnly` included.
bool is_met_by(AdmissionRequirement requirement, std::span<const AdmissionProof> proofs) {
  auto holds = [&](AdmissionProof proof) {
    return std::ranges::find(proofs, proof) != proofs.end();
  };
  switch (requirement) {
    case AdmissionRequirement::EmailOnly:
      return holds(AdmissionProof::EmailVerified);
    case AdmissionRequirement::Payment:
      // Only payment proofs count here: a manual approval does not stand in for a payment, nor a
      // payment for an approval under `ManualReview`.
      return std::ranges::any_of(proofs, is_payment_proof);
    case AdmissionRequirement::ManualReview:
      return holds(AdmissionProof::ManualApproval);
    case AdmissionRequirement::Unknown:
      // A requirement this version cannot read is never met, so such a tenant is not promoted by
      // any proof.
      return false;
  }
  // Reached only if the value is none of the enumerators; it refuses as `Unknown` does.
  return false;
}

// The standing of a tenant without a stored record. The e-mail proof is filled in so that the
// record agrees with itself: `EmailOnly` is met by it and the status is `Active`. With `now` as
// `status_since`, two calls at different times give different records.
TenantStanding TenantStanding::default_for(const Uuid& tenant_id, Time now) {
  return {.tenant_id = tenant_id,
          .status = StandingStatus::Active,
          .admission = AdmissionRequirement::EmailOnly,
          .satisfied = {AdmissionProof::EmailVerified},
          .status_since = now,
          .updated_at = now,
          .updated_by = StandingActor::System{}};
}

bool TenantStanding::has_payment_proof() const {
  return std::ranges::any_of(satisfied, is_payment_proof);
}

bool TenantStanding::may_open_checkout() const {
  // A tenant that has already proven payment gets no second checkout, whatever its status.
  if (has_payment_proof()) return false;
  switch (status) {
    case StandingStatus::Trial:
    case StandingStatus::Expired:
      // A trial may pay early and an expired one may pay to come back. `ManualReview` is left out
      // because a payment would not meet it, so `advance_standing` would not lift the tenant.
      return admission == AdmissionRequirement::EmailOnly ||
             admission == AdmissionRequirement::Payment;
    case StandingStatus::Pending:
      // A pending tenant under `EmailOnly` is waiting for its e-mail proof, not for money, so only
      // `Payment` opens a checkout here.
      return admission == AdmissionRequirement::Payment;
    default:
      return false;
  }
}

Result<> TenantStanding::check_epoch(std::optional<uint64_t> expected) const {
  // Without an expected epoch the check passes. An author that read epoch 7 is refused once
  // another change has made it 8, and has to read the standing again before deciding.
  if (!expected || *expected == billing_epoch) return {};
  return conflict("tenant {} standing moved on: billing epoch is {}, not {}", tenant_id,
                  billing_epoch, *expected);
}

// Applies the move as asked, without judging whether it is allowed; that is up to the caller.
// Reason and expiry are replaced, not merged, so passing none clears them. Proofs and billing
// identifiers carry over from the copy.
TenantStanding TenantStanding::next(StandingStatus status, AdmissionRequirement admission,
                                    std::optional<std::string> reason,
                                    std::optional<Time> expires_at, StandingActor actor,
                                    Time now) const {
  TenantStanding after = *this;
  after.status = status;
  after.admission = admission;
  after.reason = std::move(reason);
  after.expires_at = expires_at;
  after.updated_by = std::move(actor);
  after.updated_at = now;
  // The parameter hides the member of the same name, hence `this->status` for the old value.
  // Rewriting the same status with a new reason keeps the original `status_since`.
  if (status != this->status) after.status_since = now;
  // Set only on leaving the unbilled group. `Trial` to `Expired` leaves it alone, `Trial` to
  // `Active` sets it to `now`, and a later `Active` to `Grace` and back keeps that time.
  if (is_never_billed(this->status) && !is_never_billed(status)) after.billable_from = now;
  after.billing_epoch = billing_epoch + 1;
  return after;
}

// Records the proof whatever the status, then promotes to `Active` if the status can be lifted and
// the requirement is met. Without a promotion the proof, the actor, the time and the epoch still
// change.
TenantStanding advance_standing(TenantStanding standing, AdmissionProof proof, StandingActor actor,
                                Time now) {
  // The proof has to be recorded before `is_met_by` runs below, or the one that completes the
  // requirement would not count. A repeated proof is not added again.
  if (std::ranges::find(standing.satisfied, proof) == standing.satisfied.end())
    standing.satisfied.push_back(proof);

  const StandingStatus from = standing.status;
  // `Restricted`, `Suspended`, `Closed` and `Unknown` are left out, so a payment arriving for such
  // a tenant is recorded but does not lift it.
  const bool liftable = from == StandingStatus::Pending || from == StandingStatus::Trial ||
                        from == StandingStatus::Grace || from == StandingStatus::Expired;
  // Outside `Pending` the arriving proof itself must be a payment. A trial under `EmailOnly`
  // already meets its requirement, so a repeated `EmailVerified` would otherwise end the trial;
  // `PaymentMethodVerified` promotes it. Under `ManualReview` a payment promotes a trial only if
  // `ManualApproval` is already recorded.
  const bool promoted = liftable && is_met_by(standing.admission, standing.satisfied) &&
                        (from == StandingStatus::Pending || is_payment_proof(proof));
  if (promoted) {
    standing.status = StandingStatus::Active;
    // The reason and deadline belonged to the old status; a trial's expiry must not stay on an
    // active tenant.
    standing.reason.reset();
    standing.expires_at.reset();
    standing.status_since = now;
    // Uses `from`, since `standing.status` is already `Active` here. A tenant lifted from `Grace`
    // was billed before and keeps its earlier `billable_from`.
    if (is_never_billed(from)) standing.billable_from = now;
  }
  standing.updated_by = std::move(actor);
  standing.updated_at = now;
  // Raised even when nothing was promoted, so a writer that read the standing before this proof
  // arrived fails its epoch check.
  standing.billing_epoch += 1;
  return standing;
}

// Links a customer, opens a checkout session, or does both in one call. The customer is handled
// first, so a first link and its session can arrive together. A conflict returns no standing, and
// the caller's stored record is untouched because the argument is a copy.
Result<TenantStanding> advance_billing(TenantStanding standing,
                                       std::optional<std::string> customer_id,
                                       std::optional<std::string> checkout_session_id, Time now) {
  std::optional<BillingBinding> binding = std::move(standing.billing);
  if (customer_id) {
    if (!binding) {
      // The link time is set only here; passing the same customer id again changes neither the id
      // nor `linked_at`.
      binding = BillingBinding{.provider_customer_id = std::move(*customer_id), .linked_at = now};
    } else if (binding->provider_customer_id != *customer_id) {
      return conflict(
          "tenant {} is already linked to billing customer {}, refusing to rebind to {}",
          standing.tenant_id, binding->provider_customer_id, *customer_id);
    }
  }
  if (checkout_session_id) {
    if (!binding) {
      return conflict(
          "tenant {} has no billing customer on record to open a checkout session under",
          standing.tenant_id);
    }
    // A session that has already admitted the tenant must not become the open one again.
    // `checkout_session_id` is known to be filled here, so a binding with no credited session
    // never matches.
    if (binding->credited_checkout_session_id == checkout_session_id) {
      return conflict("tenant {} checkout session {} was already credited", standing.tenant_id,
                      *checkout_session_id);
    }
    // Replaces any session that was open before; the credited session and the checkout claim stay
    // as they are.
    binding->checkout_session_id = std::move(checkout_session_id);
  }
  standing.billing = std::move(binding);
  // Raised even when both ids are absent or unchanged. `updated_by` is not touched, since this
  // function takes no actor.
  standing.billing_epoch += 1;
  standing.updated_at = now;
  return standing;
}

// Drops the whole binding, with the customer id, both session ids and the claim, so a later
// `advance_billing` may link a different customer. Status and recorded proofs stay, so a tenant
// with a payment proof still cannot open a checkout.
TenantStanding forget_billing(TenantStanding standing, StandingActor actor, Time now) {
  standing.billing.reset();
  standing.billing_epoch += 1;
  standing.updated_at = now;
  standing.updated_by = std::move(actor);
  return standing;
}

}  // namespace corvel::store
