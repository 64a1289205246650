// Signup invites: minted under a code hash unique within the silo, revoked once, paged by id, and
// counted as a tenant's live referrals.
#include <limits>
#include <vector>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/signup/signup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

// All refusals come before the first write, so a failed call leaves neither an invite nor an audit
// entry. They run from the issuer through the silo and the code to the referral rules, and the
// first that fails is the one reported.
Result<SignupInvite> MemSignup::create_signup_invite(const Uuid& silo_id, std::string code_hash,
                                                     InviteIssuer issued_by,
                                                     std::optional<std::string> bound_email,
                                                     uint32_t max_redemptions,
                                                     std::string tos_version, Time expires_at,
                                                     AuditOutboxEntry audit) {
  // Looks at the argument alone and needs nothing from the store, which is why it is kept apart
  // from the body of the change.
  auto check = [&]() -> Result<> {
    if (issued_by.is<InviteIssuer::Unknown>()) {
      return conflict("cannot mint a signup invite with issuer Unknown");
    }
    return {};
  };
  // Drawn before the change begins, so a refused call uses up an id as well.
  const Uuid id = frame_.random_uuid();
  return frame_.change(
      writes("create_signup_invite"), check, [&](Inner& inner) -> Result<SignupInvite> {
        TenancyArea& tenancy = *inner.tenancy;
        // Only the existence of the silo matters here; the record found is not used.
        TRY(stored(tenancy.silos, silo_id));
        SignupInvites& invites = tenancy.signup_invites;
        // The key pairs the silo with the hash, so the same hash may exist in two silos. A revoked
        // invite still holds its code and is refused here too.
        if (invites.signup_invite_codes.contains(SiloText{silo_id, code_hash})) {
          return invite_code_taken(silo_id);
        }
        if (const auto* tenant = issued_by.get_if<InviteIssuer::Tenant>()) {
          // A silo with no stored policy is treated as one with referrals turned off.
          const SiloSignupPolicy* policy = tenancy.silo_signup_policy.find(silo_id);
          if (!policy || !policy->referrals_enabled) {
            return conflict("silo {} does not allow tenant-issued referral invites", silo_id);
          }
          // Goes through the invites of all silos, so a tenant has at most one unrevoked referral
          // in the whole store. The check takes no time, so an invite past its expiry still blocks
          // a new one until it is revoked.
          for (const auto& [other_id, other] : invites) {
            if (other.unrevoked_referral_of(tenant->tenant_id)) {
              return conflict(
                  "this tenant already has a referral invite; revoke it before minting another");
            }
          }
          // Replaces what the caller asked for: a request for 50 under a policy of 5 stores 5.
          // Invites from other issuers keep the number passed in.
          max_redemptions = policy->referral_max_redemptions;
        }
        // `code_hash` and `issued_by` are moved from here, so the checks that read them, and the
        // `tenant` pointer into `issued_by`, must stay above.
        SignupInvite invite{.id = id,
                            .silo_id = silo_id,
                            .code_hash = std::move(code_hash),
                            .issued_by = std::move(issued_by),
                            .bound_email = std::move(bound_email),
                            .max_redemptions = max_redemptions,
                            .tos_version = std::move(tos_version),
                            .created_at = frame_.now(),
                            .expires_at = expires_at};
        // Stored as a copy, because the invite is returned below. A failed `put` leaves before the
        // audit entry is filed.
        TRY(invites.put(id, invite));
        file_audit(inner, std::move(audit));
        return invite;
      });
}

Result<SignupInvite> MemSignup::revoke_signup_invite(const Uuid& id, InviteIssuer revoked_by,
                                                     AuditOutboxEntry audit) {
  return frame_.change(writes("revoke_signup_invite"), [&](Inner& inner) -> Result<SignupInvite> {
    // Revocation touches no key: the code hash stays taken within the silo.
    SignupInvite& invite = *TRY(stored(inner.tenancy->signup_invites.in_place(), id));
    // If the invite refuses to be revoked, the call ends here and no audit entry is filed.
    TRY(invite.revoke(std::move(revoked_by), frame_.now()));
    file_audit(inner, std::move(audit));
    return invite;
  });
}

Result<std::vector<SignupInvite>> MemSignup::list_signup_invites(
    const Uuid& silo_id, const std::optional<InviteIssuer>& issued_by,
    const std::optional<Uuid>& after, size_t limit) {
  const size_t most = clamp_limit(limit, MAX_SIGNUP_PAGE);
  return frame_.look(reads("list_signup_invites"),
                     [&](const Inner& inner) -> Result<std::vector<SignupInvite>> {
                       const auto& invites = inner.tenancy->signup_invites.records();
                       std::vector<SignupInvite> page;
                       // `upper_bound` starts past the cursor and does not need it to exist, so
                       // paging goes on even from an id that is not in the store.
                       auto entry = after ? invites.upper_bound(*after) : invites.begin();
                       for (; entry != invites.end() && page.size() < most; ++entry) {
                         const SignupInvite& invite = entry->second;
                         // Invites passed over do not count towards the page, so a narrow filter
                         // may walk many records to fill a small limit.
                         if (invite.silo_id != silo_id) continue;
                         if (issued_by && !(invite.issued_by == *issued_by)) continue;
                         page.push_back(invite);
                       }
                       return page;
                     });
}

Result<SignupInvite> MemSignup::get_signup_invite_by_code_hash(const Uuid& silo_id,
                                                               const std::string& code_hash) {
  return frame_.look(
      reads("get_signup_invite_by_code_hash"), [&](const Inner& inner) -> Result<SignupInvite> {
        const SignupInvites& invites = inner.tenancy->signup_invites;
        // The index gives the id and the record is then read by that id. A code known only in
        // another silo is not found.
        const Uuid* id = invites.signup_invite_codes.find(SiloText{silo_id, code_hash});
        if (!id) return not_found();
        return *TRY(stored(invites, *id));
      });
}

Result<uint32_t> MemSignup::count_active_referral_invites(const Uuid& tenant_id) {
  return frame_.look(reads("count_active_referral_invites"),
                     [&](const Inner& inner) -> Result<uint32_t> {
                       // Read once, so all the invites are judged at the same moment.
                       const Time now = frame_.now();
                       uint64_t count = 0;
                       // Each match adds one. The sum is kept in 64 bits so that it can pass the
                       // 32-bit maximum without wrapping.
                       for (const auto& [id, invite] : inner.tenancy->signup_invites)
                         count += invite.active_referral_of(tenant_id, now);
                       // Holds the result at 4'294'967'295. A bare cast would turn a count of
                       // 4'294'967'296 into 0.
                       return static_cast<uint32_t>(
                           std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
                     });
}

}  // namespace corvel::store::mem
