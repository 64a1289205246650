/*
 * Decides whether a change to a tenant's standing may be made and builds the standing that
 * results. `apply_standing_change` works on its own copy and returns either a new standing or a
 * refusal; storing it is left to the caller. Claiming and recording a checkout go through
 * `write_binding`, whereas crediting and expiring use the standing's own transitions.
 * `already_applied` answers the other question, whether a standing is already the outcome of a
 * given change.
 */
#include "corveld-store/ledger/standing_change.hpp"

#include "corvel-record/one_of.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

namespace {

// The binding fields named by a step change; status, actor, reasons and proofs stay.
TenantStanding write_binding(TenantStanding standing, BillingBinding binding, Time now) {
  standing.billing = std::move(binding);
  standing.updated_at = now;
  standing.billing_epoch += 1;
  return standing;
}

// The `ttl` comes from the run that wants the claim, not from the one that holds it. With 15
// minutes, a claim taken at 10:00 blocks until just before 10:15 and no longer at 10:15 itself.
bool claim_blocks(const CheckoutClaim& claim, Duration ttl, Time now) {
  return claim.claimed_at + ttl > now;
}

}  // namespace

bool legacy_credit(const TenantStanding& standing) {
  return standing.billing && !standing.billing->credited_checkout_session_id &&
         standing.has_payment_proof();
}

Result<TenantStanding> apply_standing_change(TenantStanding standing, const StandingChange& change,
                                             Time now) {
  const Uuid tenant = standing.tenant_id;
  auto refuse = [&](std::string_view reason) {
    return conflict("tenant {} standing change refused: {}", tenant, reason);
  };
  // This refers into `standing`, so no branch may read it once `standing` has been moved; the
  // branches that rewrite the binding copy it first.
  const auto& binding = standing.billing;

  return std::visit(
      record::Overloaded{
          [&](const StandingChange::CreditCheckout& credit) -> Result<TenantStanding> {
            if (!binding) return refuse("no billing binding");
            if (binding->checkout_session_id != credit.session_id) {
              return refuse("the checkout session moved");
            }
            // The second test keeps a tenant with a payment proof but no recorded credited session
            // from being credited again, even for another session id.
            if (binding->credited_checkout_session_id == credit.session_id ||
                legacy_credit(standing)) {
              return refuse("the checkout session was already credited");
            }
            auto after =
                advance_standing(std::move(standing), AdmissionProof::PaymentMethodVerified,
                                 StandingActor::System{}, now);
            after.billing->credited_checkout_session_id = credit.session_id;
            return after;
          },
          [&](const StandingChange::ClaimCheckout& claim) -> Result<TenantStanding> {
            if (!standing.may_open_checkout())
              return refuse("a payment would not convert this tenant");
            if (!binding) return refuse("no billing customer on record");
            // Two absent ids compare equal, so a run that expects no session passes only where
            // none is recorded. A run with an outdated view thus cannot claim over a session it
            // does not know of.
            if (claim.expected_session_id != binding->checkout_session_id) {
              return refuse("the checkout session moved");
            }
            if (binding->checkout_claim &&
                claim_blocks(*binding->checkout_claim, claim.claim_ttl, now)) {
              return refuse("another run is opening a checkout");
            }
            BillingBinding claimed = *binding;
            claimed.checkout_claim = CheckoutClaim{claim.token, now};
            return write_binding(std::move(standing), std::move(claimed), now);
          },
          [&](const StandingChange::RecordCheckout& record) -> Result<TenantStanding> {
            if (!binding) return refuse("no billing binding");
            // The token alone decides, without a look at the claim's age: a run that outlived its
            // `claim_ttl` may still record, unless another has claimed since.
            if (!binding->checkout_claim || binding->checkout_claim->token != record.token) {
              return refuse("the checkout claim was lost");
            }
            BillingBinding recorded = *binding;
            recorded.checkout_claim.reset();
            // Without a session id the change only gives the claim back, which is allowed even
            // when the tenant may no longer open a checkout.
            if (record.session_id) {
              if (!standing.may_open_checkout()) {
                return refuse("a payment would not convert this tenant");
              }
              if (binding->credited_checkout_session_id == record.session_id) {
                return refuse("the checkout session was already credited");
              }
              recorded.checkout_session_id = record.session_id;
            }
            return write_binding(std::move(standing), std::move(recorded), now);
          },
          [&](const StandingChange::ExpireTrial& expire) -> Result<TenantStanding> {
            if (standing.status != StandingStatus::Trial) return refuse("not on a trial");
            // A claim taken exactly at `not_claimed_after` does not block, and where that limit is
            // absent no claim does.
            if (binding && binding->checkout_claim && expire.not_claimed_after &&
                binding->checkout_claim->claimed_at > *expire.not_claimed_after) {
              return refuse("a checkout is being opened");
            }
            // A trial without an end does not lapse; one that ends exactly at `now` has lapsed.
            if (!standing.expires_at || *standing.expires_at > now) {
              return refuse("the trial has not lapsed");
            }
            if (standing.has_payment_proof()) return refuse("a payment proof is on file");
            return standing.next(StandingStatus::Expired, standing.admission, expire.reason,
                                 expire.expires_at, StandingActor::System{}, now);
          },
      },
      change.kind);
}

bool already_applied(const TenantStanding& standing, const StandingChange& change, Time at) {
  // `at` must be the very `now` that was given to `apply_standing_change`, as the instants are
  // compared exactly. This tells a repeat from a conflict: crediting the same session a second
  // time is refused there, but recognised here.
  if (standing.updated_at != at) return false;
  const auto& binding = standing.billing;
  return std::visit(
      record::Overloaded{
          [&](const StandingChange::CreditCheckout& credit) {
            return binding && binding->credited_checkout_session_id == credit.session_id;
          },
          [&](const StandingChange::ClaimCheckout& claim) {
            return binding && binding->checkout_claim &&
                   binding->checkout_claim->token == claim.token &&
                   binding->checkout_claim->claimed_at == at;
          },
          [&](const StandingChange::RecordCheckout& record) {
            return binding && !binding->checkout_claim &&
                   (!record.session_id || binding->checkout_session_id == record.session_id);
          },
          [&](const StandingChange::ExpireTrial& expire) {
            return standing.status == StandingStatus::Expired && standing.reason &&
                   *standing.reason == expire.reason && standing.expires_at &&
                   standing.expires_at == expire.expires_at;
          },
      },
      change.kind);
}

}  // namespace corvel::store
