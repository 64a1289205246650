// The moves of the signup records: a policy's next generation, an invite's redemption and
// revocation, a request's token, and the completion a session claims.
#include <utility>

#include "corvel-base/number.hpp"
#include "corvel-email/email.hpp"
#include "corveld-store/base/redact.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/tenancy/signup.hpp"

namespace corvel::store {

bool admits_request(const SiloSignupPolicy& policy, bool signup_enabled_default,
                    const std::optional<std::string>& tos_version) {
  // A silo that is not live refuses before the terms are looked at, so a matching version cannot
  // open it.
  if (!effective_enabled(policy, signup_enabled_default)) return false;
  // When the policy names a version, a form that sends none is refused too, since an empty
  // optional never equals a filled one. When the policy names none, whatever the form sent is
  // ignored.
  return !policy.tos_version || tos_version == policy.tos_version;
}

Result<SiloSignupPolicy> next_signup_policy(const Uuid& silo_id, const SiloSignupPolicy& current,
                                            SiloSignupPolicy policy,
                                            std::optional<uint64_t> if_generation) {
  // Without `if_generation` the write is unconditional. With it, a writer who read generation 4 is
  // refused once the stored one is 5, so it cannot overwrite a change it never saw.
  if (if_generation && *if_generation != current.generation) {
    return conflict("silo {} signup policy moved on: generation is {}, not {}", silo_id,
                    current.generation, *if_generation);
  }
  // The number comes from `current`, so one carried in by the caller is overwritten. At the top of
  // the range it stays put instead of wrapping to 0.
  policy.generation = saturating_add<uint64_t>(current.generation, 1);
  return policy;
}

Error invite_code_taken(const Uuid& silo_id) {
  return conflict("signup invite with this code hash already exists in silo {}", silo_id);
}

bool SignupInvite::redeem(std::string_view email, Time now) {
  // An invite is already expired at the exact instant `expires_at`. The default `max_redemptions`
  // of 0 redeems nothing; with 1, the first call takes the count from 0 to 1 and the second is
  // refused.
  if (revoked_at || !(now < expires_at) || redeemed_count >= max_redemptions) return false;
  if (issued_by.is<InviteIssuer::Unknown>()) return false;
  // Both sides are brought to canonical form, so the bound address may be stored as it was typed.
  if (bound_email && email::canonical_form(*bound_email) != email::canonical_form(email)) {
    return false;
  }
  ++redeemed_count;
  return true;
}

Result<> SignupInvite::revoke(InviteIssuer by, Time at) {
  // A second revocation must not overwrite the time and issuer of the first.
  if (revoked_at) return conflict("signup invite {} is already revoked", id);
  revoked_at = at;
  revoked_by = std::move(by);
  return {};
}

std::optional<InviteIssuer> SignupInvite::referral() const {
  if (!issued_by.is<InviteIssuer::Tenant>()) return std::nullopt;
  return issued_by;
}

bool SignupInvite::unrevoked_referral_of(const Uuid& tenant_id) const {
  const auto* tenant = issued_by.get_if<InviteIssuer::Tenant>();
  return tenant && tenant->tenant_id == tenant_id && !revoked_at;
}

bool SignupInvite::active_referral_of(const Uuid& tenant_id, Time now) const {
  return unrevoked_referral_of(tenant_id) && now < expires_at;
}

SignupRequest SignupRequest::from(NewSignupRequest request, const Uuid& id,
                                  std::optional<Uuid> invite_id,
                                  std::optional<std::string> policy_tos_version, Time created_at) {
  SignupRequest made{.id = id,
                     .silo_id = request.silo_id,
                     .invite_id = invite_id,
                     .email = std::move(request.email),
                     .token_hash = std::move(request.token_hash),
                     .tos_version = std::move(policy_tos_version),
                     .created_at = created_at,
                     .expires_at = request.expires_at};
  // Hashes `made.email`, because `request.email` has already been moved from.
  made.email_canonical_hash = email::canonical_fingerprint(made.email);
  return made;
}

bool SignupRequest::answers(std::string_view presented_token_hash, Time now) const {
  return now < expires_at && constant_time_eq(token_hash, presented_token_hash);
}

bool SignupRequest::rotate(const Uuid& of_silo, std::string_view presented_token_hash,
                           std::string new_token_hash, Time new_expires_at, Time now) {
  // The token and the old deadline are checked before either is replaced, so an expired request
  // cannot be revived. Afterwards the old token no longer answers.
  if (silo_id != of_silo || !answers(presented_token_hash, now)) return false;
  token_hash = std::move(new_token_hash);
  expires_at = new_expires_at;
  generation = saturating_add<uint64_t>(generation, 1);
  return true;
}

SignupSession SignupSession::opened(const SignupRequest& request, const Uuid& id,
                                    std::optional<InviteIssuer> referred_by, std::string token_hash,
                                    Time created_at, Time expires_at) {
  // The token hash is the session's own, not the request's, while the terms version is the one the
  // request took from the policy.
  return {.id = id,
          .silo_id = request.silo_id,
          .invite_id = request.invite_id,
          .referred_by = std::move(referred_by),
          .email = request.email,
          .tos_version = request.tos_version,
          .token_hash = std::move(token_hash),
          .created_at = created_at,
          .expires_at = expires_at,
          .completion = SignupCompletionState::Pending{}};
}

SignupCompletionState begin_completion(SignupCompletionState& state, const Uuid& tenant_id,
                                       const Uuid& saga_id) {
  // The copy is taken before the claim, so a returned `Pending` tells the caller that this call
  // won it. A returned `Provisioning` names the tenant and saga of the earlier claim.
  SignupCompletionState before = state;
  if (state.is<SignupCompletionState::Pending>()) {
    state = SignupCompletionState::Provisioning{tenant_id, saga_id};
  }
  return before;
}

}  // namespace corvel::store
