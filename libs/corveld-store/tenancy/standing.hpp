// A tenant's standing: whether it may consume resources, and why. The rules here build a new
// standing from the current one and never fail; each of them raises `billing_epoch` by one, which
// the store compares with the epoch a billing-driven change names, so that a stale notification is
// refused rather than applied.
//
// An enumeration reads a value that only a newer version knows as `Unknown`, which gates hardest:
// an unknown requirement is never met, an unknown status never promoted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

enum class StandingStatus {
  Pending,
  Trial,
  Active,
  Grace,
  Restricted,
  Expired,
  Suspended,
  Closed,
  Unknown
};
CORVEL_DESCRIBED_ENUM(StandingStatus);

/// "pending", "trial" and "expired": moving out of them starts `billable_from`.
bool is_never_billed(StandingStatus status);

enum class AdmissionProof {
  EmailVerified,
  PaymentMethodVerified,
  PaymentSettled,
  ManualApproval,
  Unknown
};
CORVEL_DESCRIBED_ENUM(AdmissionProof);

/// "payment-method-verified" or "payment-settled".
bool is_payment_proof(AdmissionProof proof);

enum class AdmissionRequirement { EmailOnly, Payment, ManualReview, Unknown };
CORVEL_DESCRIBED_ENUM(AdmissionRequirement);

/// Whether the proofs on file meet the requirement; an empty list meets none.
bool is_met_by(AdmissionRequirement requirement, std::span<const AdmissionProof> proofs);

/// Who moved a standing. A kind that only a newer version knows reads as `Unknown`, its id lost.
struct StandingActor {
  struct System {};
  struct Operator {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct Saga {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(StandingActor, System, Operator, Saga, Unknown);
};

/// The onboarding run that may open a checkout now.
struct CheckoutClaim {
  Uuid token;
  Time claimed_at;
  CORVEL_DESCRIBED;
};

/// The billing provider's identifiers for one tenant. Ids are opaque and compared byte for byte.
struct BillingBinding {
  std::string provider_customer_id;  ///< set once, never re-pointed
  Time linked_at;
  std::optional<std::string> checkout_session_id;
  std::optional<std::string> credited_checkout_session_id;
  std::optional<CheckoutClaim> checkout_claim;
  CORVEL_DESCRIBED;
};

struct TenantStanding {
  Uuid tenant_id;
  StandingStatus status = StandingStatus::Active;
  AdmissionRequirement admission = AdmissionRequirement::EmailOnly;
  std::vector<AdmissionProof> satisfied;  ///< each once, in order of first arrival
  std::optional<std::string> reason;
  Time status_since;
  std::optional<Time> expires_at;
  std::optional<Time> billable_from;
  Time updated_at;
  StandingActor updated_by;
  uint64_t billing_epoch = 0;
  std::optional<BillingBinding> billing;
  CORVEL_DESCRIBED;

  /// What an absent record reads as: active, email-only and met, epoch 0, by the system.
  static TenantStanding default_for(const Uuid& tenant_id, Time now);

  /// Whether a payment would convert this tenant, so that opening a checkout makes sense.
  bool may_open_checkout() const;

  bool has_payment_proof() const;

  /// Refuses, "tenant {} standing moved on: billing epoch is {}, not {}", when an epoch is
  /// expected and this standing has another.
  Result<> check_epoch(std::optional<uint64_t> expected) const;

  /// Any status to any status; `reason` and `expires_at` are the given ones, never the current.
  TenantStanding next(StandingStatus status, AdmissionRequirement admission,
                      std::optional<std::string> reason, std::optional<Time> expires_at,
                      StandingActor actor, Time now) const;
};

/// Records the proof, once, and promotes to "active" where it completes the admission: from
/// "pending" by any proof, from "trial", "grace" or "expired" by a payment proof only.
TenantStanding advance_standing(TenantStanding standing, AdmissionProof proof, StandingActor actor,
                                Time now);

/// Links the tenant to a billing customer and records the checkout session opened for it. Refuses
/// a rebind to another customer, a session without a customer, and a session already credited.
Result<TenantStanding> advance_billing(TenantStanding standing,
                                       std::optional<std::string> customer_id,
                                       std::optional<std::string> checkout_session_id, Time now);

/// Forgets the tenant's billing customer, as resetting the silo's billing provider does: the
/// binding goes, the epoch rises by one, and the write is stamped `now` by `actor`.
TenantStanding forget_billing(TenantStanding standing, StandingActor actor, Time now);

}  // namespace corvel::store
