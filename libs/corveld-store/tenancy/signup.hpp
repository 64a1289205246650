// Self-signup to a silo: the per-silo policy with its challenge and trial settings, the invites
// that open it, and the records a signup passes through, from an e-mailed request to a proven
// session and the one tenant it creates.
//
// Every default closes: an absent policy reads as disabled, invite-required and proof-of-work, and
// an enumeration value that only a newer version knows reads as `Unknown`, which is never
// satisfiable. Codes and tokens are kept as their SHA-256 digests only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

enum class ChallengeMode { None, ProofOfWork, Turnstile, HCaptcha, Unknown };
CORVEL_DESCRIBED_ENUM(ChallengeMode);

/// How long an "email-only" signup tenant runs at "trial", and how long an expired trial's stopped
/// workloads are kept.
struct TrialPolicy {
  static constexpr uint64_t LONGEST_SECONDS = 31'536'000;  // 365 days

  uint64_t window_secs = 604'800;
  uint64_t retention_secs = 1'209'600;
  CORVEL_DESCRIBED;

  /// `window_secs`, at most 365 days.
  std::chrono::seconds window() const;
  /// `retention_secs`, at most 365 days.
  std::chrono::seconds retention() const;
};

struct SiloSignupPolicy {
  bool enabled = false;
  bool invite_required = true;
  AdmissionRequirement admission = AdmissionRequirement::Payment;
  std::optional<std::string> tos_version;
  uint64_t generation = 0;  ///< owned by the store, which raises it on every write
  ChallengeMode challenge = ChallengeMode::ProofOfWork;
  bool referrals_enabled = false;
  uint32_t referral_max_redemptions = 0;
  TrialPolicy trial;
  CORVEL_DESCRIBED;
};

/// Signup is live only while both the silo's switch and the cluster's are on.
bool effective_enabled(const SiloSignupPolicy& policy, bool signup_enabled_default);

/// Whether a signup form may start a request: signup is live, and the terms version the form
/// presented is the policy's, byte for byte, when the policy names one.
bool admits_request(const SiloSignupPolicy& policy, bool signup_enabled_default,
                    const std::optional<std::string>& tos_version);

/// The policy that a write of `policy` stores over `current`: `policy` under the next generation,
/// whatever generation it carries. Refused when `if_generation` is given and is not the current
/// generation.
Result<SiloSignupPolicy> next_signup_policy(const Uuid& silo_id, const SiloSignupPolicy& current,
                                            SiloSignupPolicy policy,
                                            std::optional<uint64_t> if_generation);

/// A spent proof-of-work solution; the store refuses a second record of the same pair.
struct SolvedChallenge {
  std::string signature_hash;
  Uuid silo_id;
  Time expires_at;
  CORVEL_DESCRIBED;
};

/// Who issued an invite. A kind that only a newer version knows reads as `Unknown`, which is never
/// redeemable and never minted.
struct InviteIssuer {
  struct Operator {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct Tenant {
    Uuid tenant_id;
    Uuid user_id;  ///< the member who generated the code
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(InviteIssuer, Operator, Tenant, Unknown);
};

struct SignupInvite {
  Uuid id;
  Uuid silo_id;
  std::string code_hash;  ///< unique within the silo, revoked invites included
  InviteIssuer issued_by;
  std::optional<std::string> bound_email;
  uint32_t max_redemptions = 0;
  uint32_t redeemed_count = 0;
  std::string tos_version;
  Time created_at;
  Time expires_at;
  std::optional<Time> revoked_at;
  std::optional<InviteIssuer> revoked_by;
  CORVEL_DESCRIBED;

  /// Takes one redemption for `email` at `now`: refused, with nothing changed, when the invite
  /// is revoked, expired, spent, of an unknown issuer, or bound to another address (compared in
  /// canonical form).
  bool redeem(std::string_view email, Time now);

  /// Sets the one revocation; refused when the invite is already revoked.
  Result<> revoke(InviteIssuer by, Time at);

  /// The tenant issuer of a referral invite; none for any other issuer.
  std::optional<InviteIssuer> referral() const;

  /// A referral of the tenant's that is not revoked, whatever its expiry or redemptions.
  bool unrevoked_referral_of(const Uuid& tenant_id) const;
  /// An unrevoked referral of the tenant's that has not expired at `now`.
  bool active_referral_of(const Uuid& tenant_id, Time now) const;
};

/// The refusal of a code hash that another invite of the silo holds, revoked ones included.
Error invite_code_taken(const Uuid& silo_id);

/// What a signup form hands in to start a request.
struct NewSignupRequest {
  Uuid silo_id;
  std::string email;  ///< as typed
  std::string token_hash;
  std::optional<std::string> invite_code_hash;
  std::optional<std::string> tos_version;  ///< the version the form presented
  Time expires_at;
  CORVEL_DESCRIBED;
};

/// An e-mailed verification link waiting to be clicked. Anyone with a valid invite code can make
/// one, so nothing is keyed on its raw `email`.
struct SignupRequest {
  Uuid id;
  Uuid silo_id;
  std::optional<Uuid> invite_id;
  std::string email;
  std::string email_canonical_hash;  ///< computed by the store, never taken from the caller
  std::string token_hash;
  std::optional<std::string> tos_version;
  Time created_at;
  Time expires_at;
  uint64_t generation = 0;  ///< raised by each token rotation
  CORVEL_DESCRIBED;

  /// The request a form starts: the address's canonical hash derived from the typed text, and
  /// the terms version the policy names, not the one the form sent.
  static SignupRequest from(NewSignupRequest request, const Uuid& id, std::optional<Uuid> invite_id,
                            std::optional<std::string> policy_tos_version, Time created_at);

  /// Still redeemable at `now` with a token of this hash, compared in constant time.
  bool answers(std::string_view presented_token_hash, Time now) const;

  /// Gives a live request of the silo a new token and deadline and raises the generation;
  /// refused, with nothing changed, for another silo, an expired request or another token.
  bool rotate(const Uuid& of_silo, std::string_view presented_token_hash,
              std::string new_token_hash, Time new_expires_at, Time now);
};

/// How far a session's one account-creation attempt has got. `Unknown`, a state of a newer
/// version, is never claimable.
struct SignupCompletionState {
  struct Pending {};
  struct Provisioning {
    Uuid tenant_id;
    Uuid saga_id;
    CORVEL_DESCRIBED;
  };
  struct Provisioned {
    Uuid tenant_id;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(SignupCompletionState, Pending, Provisioning, Provisioned, Unknown);
};

/// The proof that a signup link was clicked: the single-use artifact a completed signup redeems.
struct SignupSession {
  Uuid id;
  Uuid silo_id;
  std::optional<Uuid> invite_id;
  std::optional<InviteIssuer> referred_by;
  std::string email;
  std::optional<std::string> tos_version;
  std::string token_hash;
  Time created_at;
  Time expires_at;
  SignupCompletionState completion;
  CORVEL_DESCRIBED;

  /// The pending session that redeeming `request` opens, with a single-use token of its own.
  static SignupSession opened(const SignupRequest& request, const Uuid& id,
                              std::optional<InviteIssuer> referred_by, std::string token_hash,
                              Time created_at, Time expires_at);
};

struct TenantOnboardingProfile {
  Uuid tenant_id;
  std::string canonical_email;
  Time created_at;
  CORVEL_DESCRIBED;
};

/// Claims a pending attempt for the tenant and saga, and gives the state as it was; any other
/// state is left as it stands.
SignupCompletionState begin_completion(SignupCompletionState& state, const Uuid& tenant_id,
                                       const Uuid& saga_id);

/// The state a session holds once the caller has created `tenant_id`: `Provisioned` from a
/// `Provisioning` of that tenant, the same `Provisioned` again; a conflict otherwise.
Result<SignupCompletionState> finish_completion(const SignupCompletionState& state,
                                                const Uuid& session_id, const Uuid& tenant_id);

}  // namespace corvel::store
