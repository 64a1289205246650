// The signup family of the in-memory store: signup policies and solved challenges, invites,
// requests, sessions and tenant invitations, all in `TenancyArea`. Its bodies are split by
// subject: signup_policy.cpp, signup_invites.cpp, signup_requests.cpp, signup_sessions.cpp and
// tenant_invitations.cpp.
#pragma once

#include "corveld-store/contract/signup_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Holds no records itself, only a reference to the frame, so two instances over the same frame
// work on the same data. In the invite methods, reads go through `look` and writes through
// `change`, with the audit entry filed in the same change as the write it describes.
class MemSignup final : public SignupStore {
 public:
  // The frame is kept by reference and must outlive this object.
  explicit MemSignup(Frame& frame) : frame_(frame) {}

  Result<SiloSignupPolicy> get_silo_signup_policy(const Uuid& silo_id) override;
  Result<SignupPolicyWrite> put_silo_signup_policy(const Uuid& silo_id, SiloSignupPolicy policy,
                                                   std::optional<uint64_t> if_generation) override;
  Result<> record_solved_challenge(std::string signature_hash, const Uuid& silo_id,
                                   Time expires_at) override;
  Result<> delete_solved_challenge(const std::string& signature_hash, const Uuid& silo_id,
                                   Time now) override;

  // For an invite issued by a tenant, `max_redemptions` is ignored and the limit in the silo's
  // policy is used. `created_at` comes from the frame's clock, while `expires_at` is stored as
  // given.
  Result<SignupInvite> create_signup_invite(const Uuid& silo_id, std::string code_hash,
                                            InviteIssuer issued_by,
                                            std::optional<std::string> bound_email,
                                            uint32_t max_redemptions, std::string tos_version,
                                            Time expires_at, AuditOutboxEntry audit) override;
  // The code hash stays taken after revocation, so a replacement invite in the same silo needs a
  // new code.
  Result<SignupInvite> revoke_signup_invite(const Uuid& id, InviteIssuer revoked_by,
                                            AuditOutboxEntry audit) override;
  // To page through, pass the id of the last invite received as `after`, which is itself left out.
  // The filters run before the limit is counted, so a page shorter than the clamped limit means
  // the end was reached.
  Result<std::vector<SignupInvite>> list_signup_invites(
      const Uuid& silo_id, const std::optional<InviteIssuer>& issued_by,
      const std::optional<Uuid>& after, size_t limit) override;
  // Finds revoked and expired invites as well, since the lookup checks neither; the caller has to
  // look at the invite before honouring it.
  Result<SignupInvite> get_signup_invite_by_code_hash(const Uuid& silo_id,
                                                      const std::string& code_hash) override;
  // Judged at the frame's current time, so the result can change without any write.
  Result<uint32_t> count_active_referral_invites(const Uuid& tenant_id) override;

  Result<SignupRequest> create_signup_request(NewSignupRequest request,
                                              AuditOutboxEntry audit) override;
  // The caller supplies both `now` and the session's expiry, so it should derive them from one
  // reading of the clock.
  Result<SignupSession> redeem_signup_request(const Uuid& id, const std::string& token_hash,
                                              std::string session_token_hash,
                                              Time session_expires_at, Time now,
                                              AuditOutboxEntry audit) override;
  Result<SignupRequest> take_signup_request(const Uuid& id) override;
  Result<SignupRequest> rotate_signup_request_token(const Uuid& id, const Uuid& silo_id,
                                                    const std::string& token_hash,
                                                    std::string new_token_hash, Time new_expires_at,
                                                    Time now) override;
  // The three expiry listings take a time and a limit but no cursor, so there is no key with which
  // to ask for the page after.
  Result<std::vector<SignupRequest>> list_expired_signup_requests(Time now, size_t limit) override;
  Result<std::vector<SignupSession>> list_expired_signup_sessions(Time now, size_t limit) override;
  Result<std::vector<SolvedChallenge>> list_expired_signup_solved_challenges(Time now,
                                                                             size_t limit) override;

  Result<SignupSession> get_signup_session(const Uuid& id) override;
  Result<SignupSession> take_signup_session(const Uuid& id) override;
  Result<SignupCompletionState> begin_signup_completion(const Uuid& session_id,
                                                        const Uuid& tenant_id,
                                                        const Uuid& saga_id) override;
  Result<SignupCompletionState> finish_signup_completion(const Uuid& session_id,
                                                         const Uuid& tenant_id) override;
  Result<Project> create_signup_project(const Uuid& tenant_id, NewProject project) override;

  Result<TenantInvitation> create_tenant_invitation(TenantInvitation invitation) override;
  Result<TenantInvitation> get_tenant_invitation(const Uuid& id) override;
  Result<std::vector<TenantInvitation>> list_tenant_invitations(const Uuid& tenant_id) override;
  Result<> delete_tenant_invitation(const Uuid& id) override;

 private:
  Frame& frame_;
};

/// The largest page of the signup listings.
inline constexpr size_t MAX_SIGNUP_PAGE = 10'000;

}  // namespace corvel::store::mem
