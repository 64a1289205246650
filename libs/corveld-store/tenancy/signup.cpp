/*
 * Describes the records of self-signup and holds the few rules that need no storage. A form's
 * input becomes a signup request, a clicked link turns that into a session, and the session's
 * completion state moves from pending through provisioning to provisioned. Tokens, invite codes
 * and challenge signatures appear in these records as digests only. The functions at the end are
 * pure: they clamp trial lengths, combine the signup switches, and work out the state that ends a
 * completion, which the caller then has to store.
 */
#include "corveld-store/tenancy/signup.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// The quoted texts are the stored form. Renaming one would make existing records fall into the
// catch-all and read as `Unknown`, which no request can satisfy, so signup on those silos would
// stop.
CORVEL_ENUM(
    ChallengeMode,
    doc("The anti-automation gate a signup request must clear. A solved challenge is consumed "
        "exactly once: recording the same solution again is refused. The default is "
        "proof-of-work, the one mode every deployment can run without opting into anything "
        "external, never none."),
    MEMBER(None, "none")
        .doc("No challenge. Only sane when signup itself is closed, or when an equivalent gate is "
             "enforced at another layer (an edge web-application firewall, a closed network)."),
    MEMBER(ProofOfWork, "proof-of-work")
        .doc("A client-side proof-of-work challenge in the ALTCHA protocol: no account with an "
             "outside service, no CAPTCHA interaction, and no network call that the client can be "
             "starved of. The default."),
    MEMBER(Turnstile, "turnstile").doc("Cloudflare Turnstile."),
    MEMBER(HCaptcha, "h-captcha").doc("hCaptcha."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("A mode written by a newer version. Never satisfiable, so a version that a rolling "
             "deploy has yet to replace cannot be talked into skipping whatever mode a newer "
             "version configured."));

// Both lengths are stored as plain counts of seconds, with no upper limit in the record itself.
// Code that needs a duration should call `window` and `retention`, which apply the cap, and not
// convert the fields directly.
CORVEL_RECORD(TrialPolicy,
              doc("How long a tenant admitted through signup under \"email-only\" runs as a "
                  "trial, and how long an expired trial's stopped workloads are kept."),
              FIELD(window_secs)
                  .doc("Trial window length in seconds, counted from when the tenant's standing "
                       "opens at \"trial\". When it has passed without a payment-method proof, "
                       "the reap sweep moves the tenant to \"expired\"."),
              FIELD(retention_secs)
                  .defaulted()
                  .doc("How long an expired trial's stopped workloads are kept before they may "
                       "be deleted, counted from expiry."));

// `enabled` is the one field without a default, so a record holding nothing else is complete. A
// new field needs `defaulted` too, or records written before it would no longer read. A default
// should also be the cautious choice, as it silently applies to silos that are already open.
CORVEL_RECORD(
    SiloSignupPolicy,
    doc("A silo's self-signup policy, stored apart from the silo record under the silo's id. "
        "Signup is closed unless an operator opens it: an absent policy reads as the disabled "
        "default, and signup is live only while both this policy's `enabled` and the cluster "
        "setting `signup.enabled_default` are true. `enabled` is required, so that an empty "
        "object is malformed rather than a silent flip."),
    FIELD(enabled).doc(
        "Master switch for this silo. False means that the signup surface answers as though the "
        "silo did not exist, so that a probe cannot tell \"disabled\" from \"no such silo\"."),
    FIELD(invite_required)
        .defaulted()
        .doc("Whether a signup must present a valid invite code. False does not skip invite "
             "handling: a code supplied anyway is still validated and redeemed, so that referral "
             "attribution keeps working on an open silo."),
    FIELD(admission).defaulted().doc(
        "The gate a tenant created through signup must clear before it may provision: the "
        "same requirement that the tenant's standing enforces."),
    FIELD(tos_version)
        .defaulted()
        .doc("Id of the terms-of-service document that the signup form must present and whose "
             "acceptance the signup record captures."),
    FIELD(generation)
        .defaulted()
        .doc("Write fence. It advances on every write, and a write may name the generation it "
             "believes it is replacing, so that a stale read-modify-write cannot silently re-open "
             "a signup that another operator closed."),
    FIELD(challenge).defaulted().doc(
        "The anti-automation gate that a signup request must clear. Records written before "
        "this key existed read as \"proof-of-work\", never as \"none\"."),
    FIELD(referrals_enabled)
        .defaulted()
        .doc("Whether an admitted tenant may mint its own shareable referral invite, as opposed "
             "to every invite requiring an operator who vouches for a named person."),
    FIELD(referral_max_redemptions)
        .defaulted()
        .doc("Cap on how many times one tenant-issued referral invite may be redeemed. "
             "Meaningless while `referrals_enabled` is false; 0 permits no redemptions."),
    FIELD(trial).defaulted().doc("Trial window for tenants admitted under \"email-only\"."));

// The hash is unique within a silo, not across them, so both fields are needed to tell whether a
// solution has been spent.
CORVEL_RECORD(SolvedChallenge,
              doc("A spent proof-of-work solution. The first record of a silo and signature hash "
                  "succeeds and every later one is refused, so one solution cannot serve a second "
                  "signup request."),
              FIELD(signature_hash).doc("SHA-256 hex of the ALTCHA solution signature."),
              FIELD(silo_id), FIELD(expires_at));

// An operator is a single id and is written as that id alone, while a tenant issuer is an object
// with two named ids. The value under "id" therefore changes shape with "kind", and a reader must
// look at the kind first.
CORVEL_NEWTYPE(InviteIssuer::Operator, id);
CORVEL_RECORD(InviteIssuer::Tenant, FIELD(tenant_id), FIELD(user_id));
CORVEL_UNION(InviteIssuer,
             doc("Who issued a `SignupInvite`; adjacently tagged like `StandingActor`."),
             adjacent("kind", "id"),
             ALTERNATIVE(Operator, "operator")
                 .doc("An operator, by user id, who vouched for a named person."),
             ALTERNATIVE(Tenant, "tenant")
                 .doc("An admitted tenant's referral code; `user_id` is the member who generated "
                      "it, so attribution survives the tenant regenerating or revoking it."),
             ALTERNATIVE(Unknown, "unknown")
                 .catch_all()
                 .doc("An issuer kind written by a newer version. An invite with it is never "
                      "redeemable, and none is ever minted with it."));

// An invite can stop working for separate reasons: its redemptions are used up, it has expired, or
// it was revoked. With `max_redemptions` at 3, a `redeemed_count` of 3 leaves none. `revoked_by`
// is defaulted separately from `revoked_at`, so the format does not guarantee that both are set;
// `revoked_at` is the one that marks a revoked invite.
CORVEL_RECORD(
    SignupInvite,
    doc("A minted self-signup invite: a code hash, who issued it, and how far it can be redeemed "
        "before it stops working. The code itself is never stored, only its digest."),
    FIELD(id), FIELD(silo_id), FIELD(code_hash).doc("SHA-256 hex of the invite code."),
    FIELD(issued_by),
    FIELD(bound_email)
        .defaulted()
        .doc("When set, only this address, compared in canonical form, may redeem the invite."),
    FIELD(max_redemptions).doc("How many times the invite may be redeemed in total."),
    FIELD(redeemed_count)
        .doc("How many times it has been redeemed. Advanced atomically with each "
             "`create_signup_request` that redeems the invite, the read and the increment sharing "
             "one transaction."),
    FIELD(tos_version), FIELD(created_at), FIELD(expires_at),
    FIELD(revoked_at)
        .defaulted()
        .doc("Set once the invite is revoked. Revocation is one-way: nothing clears it."),
    FIELD(revoked_by).defaulted());

// Holds the address in two forms with different uses: the typed text is for sending mail, and the
// hash is for comparing. Two spellings with one canonical form share a hash, so a comparison of
// `email` would miss the match.
CORVEL_RECORD(
    SignupRequest,
    doc("An unproven signup attempt: an e-mailed verification link waiting to be clicked. Anything "
        "that holds a valid invite code can create one, so it is treated as attacker-made."),
    FIELD(id), FIELD(silo_id),
    FIELD(invite_id).defaulted().doc(
        "The invite this signup redeemed; null only for an open signup that supplied no "
        "code."),
    FIELD(email).doc(
        "The address exactly as typed, kept to send the verification mail. Not yet proven: "
        "callers that deduplicate or rate-limit key on `email_canonical_hash`."),
    FIELD(email_canonical_hash)
        .doc("SHA-256 of the address's canonical form, computed by the store when it creates the "
             "row and never accepted from the caller."),
    FIELD(token_hash)
        .doc("SHA-256 of the one-time verification token mailed to `email`. The token itself is "
             "never stored."),
    FIELD(tos_version)
        .defaulted()
        .doc("The terms version this signup accepted, copied from the silo's signup policy in the "
             "transaction that created the row."),
    FIELD(created_at), FIELD(expires_at),
    FIELD(generation)
        .defaulted()
        .doc("Bumped once per successful `rotate_signup_request_token`. Each delivery of the "
             "verification mail is keyed with it, so that a re-delivery is distinct from the mail "
             "that carried the previous token."));

// Differs from the stored request in what the caller may not decide: there is no id, canonical
// hash, creation time or generation here. It also names the invite by the digest of its code where
// the stored request has the invite's id, so the code must be looked up before a row can be
// written.
CORVEL_RECORD(
    NewSignupRequest, doc("What a signup form hands in to start a signup request."), FIELD(silo_id),
    FIELD(email).doc("The address as typed on the form."),
    FIELD(token_hash).doc("SHA-256 hex of the one-time token mailed to `email`."),
    FIELD(invite_code_hash)
        .defaulted()
        .doc("The digest of the invite code the form presented, as invites hold it."),
    FIELD(tos_version).defaulted().doc("The terms-of-service version the form presented."),
    FIELD(expires_at));

// The saga id exists only while the work is under way. `finish_completion` drops it and keeps the
// tenant id, so anything that needs the saga must read it before the state is replaced.
CORVEL_RECORD(SignupCompletionState::Provisioning, FIELD(tenant_id), FIELD(saga_id));
CORVEL_RECORD(SignupCompletionState::Provisioned, FIELD(tenant_id));
// The catch-all lets a session with an unfamiliar state still be read, and leaves the refusal to
// the code that acts on it, as `finish_completion` does.
CORVEL_UNION(SignupCompletionState,
             doc("How far a signup session's one account-creation attempt has got."),
             adjacent("kind", "ids"),
             ALTERNATIVE(Pending, "pending").doc("No completion has been begun."),
             ALTERNATIVE(Provisioning, "provisioning"), ALTERNATIVE(Provisioned, "provisioned"),
             ALTERNATIVE(Unknown, "unknown")
                 .catch_all()
                 .doc("A state written by a newer version. Never claimable: a completion this "
                      "version cannot classify must not be overwritten by one it can."));

// `referred_by` holds the issuer itself beside the invite's id, so attribution can be read without
// loading the invite. `token_hash` belongs to a second token, distinct from the one mailed for the
// request, and the two digests must not be compared with each other.
CORVEL_RECORD(
    SignupSession,
    doc("The proof that a signup link was clicked: the single-use artifact that a completed "
        "signup redeems."),
    FIELD(id), FIELD(silo_id),
    FIELD(invite_id).defaulted().doc(
        "Carried from the request this session redeemed; null for an open signup."),
    FIELD(referred_by).defaulted(),
    FIELD(email).doc("The address, proven by the click that created this session."),
    FIELD(tos_version).defaulted().doc("Carried from the request."),
    FIELD(token_hash).doc("SHA-256 of this session's own single-use token."), FIELD(created_at),
    FIELD(expires_at),
    FIELD(completion)
        .defaulted()
        .doc("How far this session's one account-creation attempt has got."));

// Keeps the canonical address, not the typed one, so it can differ in spelling from the `email` of
// the request and session it came from.
CORVEL_RECORD(TenantOnboardingProfile,
              doc("What a signup knew about the account holder when the tenant was created."),
              FIELD(tenant_id), FIELD(canonical_email), FIELD(created_at));

// The count is capped before it becomes a duration, so an oversized stored value gives the longest
// window allowed instead of one that may not fit. Smaller counts pass unchanged, and 0 gives a
// window of no length. `std::min` needs both arguments to have one type, so the field and the
// constant must change type together.
std::chrono::seconds TrialPolicy::window() const {
  return std::chrono::seconds(std::min(window_secs, LONGEST_SECONDS));
}

// Capped in the same way but on its own, so window and retention added together can reach twice
// `LONGEST_SECONDS`. Retention runs from expiry: a 14-day window with 30 days of retention puts
// the earliest deletion 44 days after the trial opens.
std::chrono::seconds TrialPolicy::retention() const {
  return std::chrono::seconds(std::min(retention_secs, LONGEST_SECONDS));
}

// Either switch can close signup and neither can open it alone: a silo with `enabled` true stays
// closed while the cluster setting is false. The function takes a policy by reference, so a caller
// that found none must pass the disabled default.
bool effective_enabled(const SiloSignupPolicy& policy, bool signup_enabled_default) {
  return policy.enabled && signup_enabled_default;
}

// Works out the state that follows a finished account creation, without storing it. It can be
// repeated: `Provisioning` for tenant A finished with A gives `Provisioned` for A, and finishing
// that with A again gives the same state, so a retry after a lost answer succeeds. Finishing
// either with tenant B is a conflict. `session_id` serves only the refusal texts.
Result<SignupCompletionState> finish_completion(const SignupCompletionState& state,
                                                const Uuid& session_id, const Uuid& tenant_id) {
  // Shared by the two states that already name a tenant, so first finish and repeat follow one
  // rule. The return type is written out because the success value and the conflict are of
  // different types.
  auto bound_to = [&](const Uuid& bound) -> Result<SignupCompletionState> {
    // The bound tenant is kept and never replaced by the argument, so a session cannot move from
    // one tenant to another once it is bound.
    if (bound == tenant_id) return SignupCompletionState::Provisioned{bound};
    return conflict("signup session {} is already bound to tenant {}, not {}", session_id, bound,
                    tenant_id);
  };
  // Each alternative has its own handler, so a new completion state needs a decision here on
  // whether it can be finished.
  return state.match(
      [&](const SignupCompletionState::Pending&) -> Result<SignupCompletionState> {
        // A pending session names no tenant to compare with. Accepting it would bind the session
        // to whatever tenant the caller passed, skipping the provisioning step that records the
        // binding.
        return conflict("signup session {} has no completion in progress to finish", session_id);
      },
      [&](const SignupCompletionState::Provisioning& p) { return bound_to(p.tenant_id); },
      [&](const SignupCompletionState::Provisioned& p) { return bound_to(p.tenant_id); },
      [&](const SignupCompletionState::Unknown&) -> Result<SignupCompletionState> {
        // Refusing leaves the stored state as it is. Returning `Provisioned` here would let the
        // caller overwrite something a newer version wrote and still depends on.
        return conflict("signup session {} carries a completion state this binary cannot classify",
                        session_id);
      });
}

}  // namespace corvel::store
