// Signup requests: started through the silo's policy and the invite they redeem, redeemed into a
// session by the mailed token, rotated to a new token, and listed for the sweep once expired,
// with the sessions and solved challenges that the sweep reclaims alike.
#include <map>
#include <vector>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/signup/signup.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// The first `limit` records, in key order, that expired before `now`.
template <class Key, class Record>
std::vector<Record> expired(const std::map<Key, Record>& records, Time now, size_t limit) {
  // The tests expect a limit of 0 to list one record still.
  const size_t most = clamp_limit(limit, MAX_SIGNUP_PAGE);
  std::vector<Record> listed;
  for (const auto& [key, record] : records) {
    if (listed.size() == most) break;
    // The comparison is strict: a record that expires at 12:00:00 is not listed for a `now` of
    // 12:00:00, but is a moment later. The scan passes over live records without counting them
    // towards the limit.
    if (record.expires_at < now) listed.push_back(record);
  }
  return listed;
}

}  // namespace

// Checks run from the silo's policy to the invite, and the record is written last. The invite's
// redemption is the last step that can refuse, so a request turned away earlier does not use up a
// redemption.
Result<SignupRequest> MemSignup::create_signup_request(NewSignupRequest request,
                                                       AuditOutboxEntry audit) {
  const Uuid id = frame_.random_uuid();
  return frame_.change(writes("create_signup_request"), [&](Inner& inner) -> Result<SignupRequest> {
    TenancyArea& tenancy = *inner.tenancy;
    // One reading of the clock serves both the invite's check and the new record, so the two
    // cannot disagree about the time.
    const Time now = frame_.now();
    // Every refusal reads alike, so that a probe learns nothing of the silo or the code.
    const SiloSignupPolicy* policy = TRY(stored(tenancy.silo_signup_policy, request.silo_id));
    // A silo with no stored policy has already been refused above, although
    // `get_silo_signup_policy` would show it the default. Here the stored policy, the site-wide
    // default switch and the terms version presented are weighed together.
    if (!admits_request(*policy, inner.control->settings.signup_enabled_default,
                        request.tos_version)) {
      return not_found();
    }
    std::optional<Uuid> invite_id;
    if (request.invite_code_hash) {
      // A code is redeemed whenever one is presented, also on a silo that requires none.
      const Uuid* found = tenancy.signup_invites.signup_invite_codes.find(
          SiloText{request.silo_id, *request.invite_code_hash});
      // The lookup key includes the silo, so a code minted for another silo is not found here.
      if (!found) return not_found();
      // The count is no index's key: the redemption stays in place.
      SignupInvite& invite = *TRY(stored(tenancy.signup_invites.in_place(), *found));
      // A successful call counts against the invite. With a maximum of 1 and a bound address, a
      // wrong address is refused and leaves the use available, the right one takes it, and a
      // further request is refused.
      if (!invite.redeem(request.email, now)) return not_found();
      // Kept on the request so that `redeem_signup_request` can later find who referred the
      // signup.
      invite_id = invite.id;
    } else if (policy->invite_required) {
      return not_found();
    }
    // The terms version comes from the policy, not from the caller: a request that names "any"
    // under a policy without terms is stored with none. `request` is moved from here and must not
    // be read below.
    SignupRequest made =
        SignupRequest::from(std::move(request), id, invite_id, policy->tos_version, now);
    tenancy.signup_requests.insert_or_assign(id, made);
    // Filed in the same change and after the last refusal, so a refused request leaves no audit
    // entry.
    file_audit(inner, std::move(audit));
    return made;
  });
}

// Turns a request into a session within one change: the request goes as the session appears, so a
// second call with the same token finds nothing.
Result<SignupSession> MemSignup::redeem_signup_request(const Uuid& id,
                                                       const std::string& token_hash,
                                                       std::string session_token_hash,
                                                       Time session_expires_at, Time now,
                                                       AuditOutboxEntry audit) {
  const Uuid session_id = frame_.random_uuid();
  return frame_.change(writes("redeem_signup_request"), [&](Inner& inner) -> Result<SignupSession> {
    TenancyArea& tenancy = *inner.tenancy;
    const SignupRequest* request = TRY(stored(tenancy.signup_requests, id));
    // A wrong token gets the same answer as an unknown id.
    if (!request->answers(token_hash, now)) return not_found();
    std::optional<InviteIssuer> referred_by;
    if (request->invite_id) {
      // The invite may be gone by now. The session is then opened without a referral and the
      // redemption still succeeds.
      if (const SignupInvite* invite = tenancy.signup_invites.find(*request->invite_id))
        referred_by = invite->referral();
    }
    // Built before the erase below, because `request` points into the table and dangles once its
    // entry is removed.
    SignupSession session =
        SignupSession::opened(*request, session_id, std::move(referred_by),
                              std::move(session_token_hash), now, session_expires_at);
    tenancy.signup_requests.erase(id);
    tenancy.signup_session.insert_or_assign(session_id, session);
    file_audit(inner, std::move(audit));
    return session;
  });
}

Result<SignupRequest> MemSignup::take_signup_request(const Uuid& id) {
  return frame_.change(writes("take_signup_request"), [&](Inner& inner) -> Result<SignupRequest> {
    auto& requests = inner.tenancy->signup_requests;
    // The record is moved out, so the erase must follow in the same change or an emptied request
    // would stay behind. Neither token nor expiry is checked here.
    SignupRequest taken = std::move(*TRY(stored(requests, id)));
    requests.erase(id);
    return taken;
  });
}

Result<SignupRequest> MemSignup::rotate_signup_request_token(const Uuid& id, const Uuid& silo_id,
                                                             const std::string& token_hash,
                                                             std::string new_token_hash,
                                                             Time new_expires_at, Time now) {
  return frame_.change(
      writes("rotate_signup_request_token"), [&](Inner& inner) -> Result<SignupRequest> {
        // Edited in place: the table is keyed by id, which a rotation leaves alone.
        SignupRequest& request = *TRY(stored(inner.tenancy->signup_requests, id));
        // The caller must present the current token and the right silo. After "token" is rotated
        // to "token-2", a second rotation with "token" is refused.
        if (!request.rotate(silo_id, token_hash, std::move(new_token_hash), new_expires_at, now)) {
          return not_found();
        }
        return request;
      });
}

Result<std::vector<SignupRequest>> MemSignup::list_expired_signup_requests(Time now, size_t limit) {
  return frame_.look(reads("list_expired_signup_requests"),
                     [&](const Inner& inner) -> Result<std::vector<SignupRequest>> {
                       // Listing removes nothing, so the same requests are listed again until
                       // something takes them out.
                       return expired(inner.tenancy->signup_requests, now, limit);
                     });
}

Result<std::vector<SignupSession>> MemSignup::list_expired_signup_sessions(Time now, size_t limit) {
  return frame_.look(reads("list_expired_signup_sessions"),
                     [&](const Inner& inner) -> Result<std::vector<SignupSession>> {
                       return expired(inner.tenancy->signup_session, now, limit);
                     });
}

Result<std::vector<SolvedChallenge>> MemSignup::list_expired_signup_solved_challenges(
    Time now, size_t limit) {
  return frame_.look(reads("list_expired_signup_solved_challenges"),
                     [&](const Inner& inner) -> Result<std::vector<SolvedChallenge>> {
                       // `delete_solved_challenge` tests the expiry again, so an entry listed here
                       // can be passed to it with the same `now`.
                       return expired(inner.tenancy->signup_solved_challenges, now, limit);
                     });
}

}  // namespace corvel::store::mem
