// Self-signup from the form to the tenant it creates: each silo's signup policy under its
// generation, the spent challenge solutions, the invites that open a silo, the e-mailed requests,
// the sessions that prove an address and carry the one account-creation attempt, and the
// invitations that ask an address to join an existing tenant.
//
// A signup that is refused cannot tell why: every refusal of a request or its redemption is
// `NotFound`. Codes and tokens are held as their digests only, and a presented token hash is
// compared in constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/tenant.hpp"

namespace corvel::store {

/// A policy write: the policy it replaced (the default when none was stored) and the one stored.
struct SignupPolicyWrite {
  SiloSignupPolicy before;
  SiloSignupPolicy stored;
};

class SignupStore {
 public:
  virtual ~SignupStore();

  /// The silo's stored policy, or the default one, which keeps signup closed.
  virtual Result<SiloSignupPolicy> get_silo_signup_policy(const Uuid& silo_id) = 0;

  /// Replaces the silo's policy under the next generation. Refused when `if_generation` is given
  /// and is not the current one.
  virtual Result<SignupPolicyWrite> put_silo_signup_policy(
      const Uuid& silo_id, SiloSignupPolicy policy, std::optional<uint64_t> if_generation) = 0;

  /// Refused when the signature is already recorded for the silo.
  virtual Result<> record_solved_challenge(std::string signature_hash, const Uuid& silo_id,
                                           Time expires_at) = 0;

  /// Removes the record once it has expired at `now`; a missing or live one is left.
  virtual Result<> delete_solved_challenge(const std::string& signature_hash, const Uuid& silo_id,
                                           Time now) = 0;

  /// Mints an invite under a fresh id. A tenant may hold one unrevoked referral invite, in a
  /// silo whose policy allows referrals, redeemable as often as that policy says.
  virtual Result<SignupInvite> create_signup_invite(const Uuid& silo_id, std::string code_hash,
                                                    InviteIssuer issued_by,
                                                    std::optional<std::string> bound_email,
                                                    uint32_t max_redemptions,
                                                    std::string tos_version, Time expires_at,
                                                    AuditOutboxEntry audit) = 0;

  virtual Result<SignupInvite> revoke_signup_invite(const Uuid& id, InviteIssuer revoked_by,
                                                    AuditOutboxEntry audit) = 0;

  /// The silo's invites in ascending id order after `after`, at most `limit` (1 to 10000).
  virtual Result<std::vector<SignupInvite>> list_signup_invites(
      const Uuid& silo_id, const std::optional<InviteIssuer>& issued_by,
      const std::optional<Uuid>& after, size_t limit) = 0;

  /// The invite as stored, revoked or spent ones too.
  virtual Result<SignupInvite> get_signup_invite_by_code_hash(const Uuid& silo_id,
                                                              const std::string& code_hash) = 0;

  /// The tenant's referral invites that are neither revoked nor expired, in every silo.
  virtual Result<uint32_t> count_active_referral_invites(const Uuid& tenant_id) = 0;

  /// Records a request through the silo's policy, redeeming the invite code it presents.
  virtual Result<SignupRequest> create_signup_request(NewSignupRequest request,
                                                      AuditOutboxEntry audit) = 0;

  /// Replaces a live request whose token hash matches by a new pending session.
  virtual Result<SignupSession> redeem_signup_request(const Uuid& id, const std::string& token_hash,
                                                      std::string session_token_hash,
                                                      Time session_expires_at, Time now,
                                                      AuditOutboxEntry audit) = 0;

  /// Removes the request whatever its state.
  virtual Result<SignupRequest> take_signup_request(const Uuid& id) = 0;

  /// Gives a live request of the silo whose token hash matches a new token and deadline.
  virtual Result<SignupRequest> rotate_signup_request_token(const Uuid& id, const Uuid& silo_id,
                                                            const std::string& token_hash,
                                                            std::string new_token_hash,
                                                            Time new_expires_at, Time now) = 0;

  /// The records that expired before `now`, in ascending key order, at most `limit` (1 to 10000).
  virtual Result<std::vector<SignupRequest>> list_expired_signup_requests(Time now,
                                                                          size_t limit) = 0;
  virtual Result<std::vector<SignupSession>> list_expired_signup_sessions(Time now,
                                                                          size_t limit) = 0;
  virtual Result<std::vector<SolvedChallenge>> list_expired_signup_solved_challenges(
      Time now, size_t limit) = 0;

  virtual Result<SignupSession> get_signup_session(const Uuid& id) = 0;
  virtual Result<SignupSession> take_signup_session(const Uuid& id) = 0;

  /// Claims the session's one attempt for this tenant and saga when it is pending, and gives the
  /// state as it was: `Pending` tells the caller that it holds the claim.
  virtual Result<SignupCompletionState> begin_signup_completion(const Uuid& session_id,
                                                                const Uuid& tenant_id,
                                                                const Uuid& saga_id) = 0;

  /// Marks the attempt of this tenant provisioned; repeating it changes nothing.
  virtual Result<SignupCompletionState> finish_signup_completion(const Uuid& session_id,
                                                                 const Uuid& tenant_id) = 0;

  /// Creates the first project of a tenant that a signup made, admitting it while its standing is
  /// still pending.
  virtual Result<Project> create_signup_project(const Uuid& tenant_id, NewProject project) = 0;

  /// Stores the caller's invitation; one open invitation per address and tenant.
  virtual Result<TenantInvitation> create_tenant_invitation(TenantInvitation invitation) = 0;
  virtual Result<TenantInvitation> get_tenant_invitation(const Uuid& id) = 0;

  /// The tenant's invitations by `created_at`, then by id.
  virtual Result<std::vector<TenantInvitation>> list_tenant_invitations(const Uuid& tenant_id) = 0;

  virtual Result<> delete_tenant_invitation(const Uuid& id) = 0;
};

}  // namespace corvel::store
