// The changes that the self-service payment flow and the trial-expiry sweep make to a tenant's
// standing. An onboarding run claims the right to open a checkout, records the session it opened
// (dropping its claim), and the completed session is credited once; the sweep expires a lapsed
// trial. Every applied change raises `billing_epoch` by exactly one.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

struct StandingChange {
  struct CreditCheckout {
    std::string session_id;
  };
  struct ClaimCheckout {
    std::optional<std::string> expected_session_id;  ///< absent: the run believes none is open
    Uuid token;
    Duration claim_ttl;
  };
  struct RecordCheckout {
    std::optional<std::string> session_id;  ///< absent: the run opened none
    Uuid token;
  };
  struct ExpireTrial {
    std::string reason;
    std::optional<Time> expires_at;
    std::optional<Time> not_claimed_after;  ///< a claim taken after it blocks the expiry
  };
  std::variant<CreditCheckout, ClaimCheckout, RecordCheckout, ExpireTrial> kind;
};

/// The new standing, or a conflict that reads "tenant {} standing change refused: {}".
Result<TenantStanding> apply_standing_change(TenantStanding standing, const StandingChange& change,
                                             Time now);

/// Whether the standing bears the marks `change` leaves and was written at `at` exactly.
bool already_applied(const TenantStanding& standing, const StandingChange& change, Time at);

/// A payment proof on file from before credited sessions were recorded counts as credited.
bool legacy_credit(const TenantStanding& standing);

}  // namespace corvel::store
