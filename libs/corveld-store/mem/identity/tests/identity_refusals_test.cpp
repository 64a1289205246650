// Every refusal of the identity and signup families, each over one seeded state in the checked
// mode: the refusal's text, and a state left as it was.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/mem/signup/tests/signup_fixture.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Seeds one store with users, keys, issuers, a signup policy, invites, requests and an invitation,
// then runs a table of calls that must each be refused. A row holds a label, a closure making the
// call and the text expected back. The loop runs each closure inside a check that the store did
// not change, then compares the text. Because the rows share a single seeded state, that check
// also keeps one row from spoiling the next. Many rows are wrong in just one respect; others are
// wrong in two and so pin which test the store makes first.
Uuid id(uint8_t n) {
  return test_id(0x71, n);
}

constexpr Duration HOUR = std::chrono::hours(1);

class IdentityRefusals : public SignupTest {
 protected:
  // The inherited set-up goes first because the silo it provides is used at once. After that the
  // order follows the references: the team before its users, the users before their keys, and the
  // policy before the signup requests made under it.
  void SetUp() override {
    SignupTest::SetUp();
    team = tenancy.create_tenant(silo.id, {.name = "team"}).value().id;
    identity
        .create_user({.id = ANN,
                      .username = "ann",
                      .tenant_id = team,
                      .federated = Federation{"https://idp", "ann"}})
        .value();
    // GONE joins the team and is then removed from it. The user row outlives the removal without a
    // tenant, so a later key for GONE is refused because of the removal and not because the user
    // is missing.
    identity.create_user({.id = GONE, .username = "gone", .tenant_id = team}).value();
    identity.revoke_tenant_member_credentials(GONE, team, false, clock.now(), {.id = id(90)})
        .value();
    identity.create_api_key({.id = id(10), .user_id = ANN, .lookup_id = "ck_ann"}).value();
    identity.create_ssh_key_user(ANN, {.name = "laptop", .public_key = "ssh-ed25519 A"}, "FP")
        .value();
    identity.create_ssh_key_tenant(team, {.name = "deploy", .public_key = "ssh-ed25519 B"}, "FP2")
        .value();
    identity.put_idp_config(team, {.issuer_url = "https://idp"}).value();
    // Stored without a trailing slash. The rows below offer the same issuer with one or two
    // slashes added and still expect a clash with this binding.
    identity.put_silo_issuer_binding({silo.id, "https://realm/a"}).value();

    // Being the first policy put for this silo, it brings the generation to 1, the number the
    // stale generation row reads back. Invites are optional here, so a request without a code can
    // fail on its terms version alone.
    signup
        .put_silo_signup_policy(
            silo.id, {.enabled = true, .invite_required = false, .tos_version = "tos-1"}, {})
        .value();
    signup.record_solved_challenge("sig", silo.id, clock.now() + HOUR).value();
    // Five uses and an hour of life remain on this invite, so revocation is the one thing that can
    // make its code unusable.
    revoked =
        signup
            .create_signup_invite(silo.id, "revoked", InviteIssuer::Operator{ANN}, std::nullopt, 5,
                                  "tos-1", clock.now() + HOUR, {.id = id(91)})
            .value()
            .id;
    signup.revoke_signup_invite(revoked, InviteIssuer::Operator{ANN}, {.id = id(92)}).value();
    // A limit of 0 uses makes the invite spent from the moment it is created, with no redemption
    // needed to exhaust it.
    signup
        .create_signup_invite(silo.id, "spent", InviteIssuer::Operator{ANN}, std::nullopt, 0,
                              "tos-1", clock.now() + HOUR, {.id = id(93)})
        .value();
    // This request is left unredeemed, so the redeem and rotate rows can aim at a live one and
    // miss by a single argument.
    request = signup
                  .create_signup_request({.silo_id = silo.id,
                                          .email = "a@example.com",
                                          .token_hash = "token",
                                          .invite_code_hash = std::nullopt,
                                          .tos_version = "tos-1",
                                          .expires_at = clock.now() + HOUR},
                                         {.id = id(94)})
                  .value()
                  .id;
    // The session comes from a second request, since redeeming consumes the request and the first
    // must stay open. Nothing begins its completion, so it is still pending when the finish row
    // tries to close it.
    session = signup
                  .redeem_signup_request(
                      signup
                          .create_signup_request({.silo_id = silo.id,
                                                  .email = "b@example.com",
                                                  .token_hash = "token-b",
                                                  .tos_version = "tos-1",
                                                  .expires_at = clock.now() + HOUR},
                                                 {.id = id(95)})
                          .value()
                          .id,
                      "token-b", "session", clock.now() + HOUR, clock.now(), {.id = id(96)})
                  .value()
                  .id;
    signup
        .create_tenant_invitation(
            {.id = id(20), .tenant_id = team, .email = "c@example.com", .invited_by = ANN})
        .value();
  }

  // Builds a request that suits the seeded silo in every field but the two passed in, so a refusal
  // can be traced to the code or the terms version.
  NewSignupRequest a_request(std::optional<std::string> code, std::optional<std::string> tos) {
    return {.silo_id = silo.id,
            .email = "x@example.com",
            .token_hash = "t",
            .invite_code_hash = std::move(code),
            .tos_version = std::move(tos),
            .expires_at = clock.now() + HOUR};
  }

  // Bound while the fixture is constructed, which works because the inherited store is built
  // before the members of this class.
  IdentityStore& identity = store.identity();
  // NOBODY is never created as anything, so it serves as a missing user, tenant, silo, key,
  // request or session alike.
  const Uuid ANN = id(1), GONE = id(2), NOBODY = id(99);
  Uuid team, revoked, request, session;
};

// Refused calls that take an audit entry carry id(81), which set-up never files. An entry filed in
// spite of the refusal would therefore count as a change of state.
TEST_F(IdentityRefusals, EveryRefusalChangesNothing) {
  const std::string taken_federation = fmt::format(
      "conflict: federated user already exists for tenant {} issuer https://idp subject ann", team);
  const InviteIssuer by_tenant = InviteIssuer::Tenant{team, ANN};
  // With the clock standing still since set-up, this is exactly the expiry of the seeded request,
  // which the row redeeming at expiry depends on.
  const Time later = clock.now() + HOUR;
  // The closures capture by reference and run only in the loop, while the expected texts are
  // formatted here, when the table is built. Ids used in those texts must already be set.
  const struct {
    const char* what;
    std::function<std::string()> run;
    std::string text;
  } cases[] = {
      {"empty username", [&] { return store_text(identity.create_user({.id = id(3)})); },
       "conflict: username is empty"},
      {"long username",
       [&] {
         // One byte over the limit: 255 would pass the length check, 256 is refused, and the text
         // reports the size given.
         return store_text(identity.create_user({.id = id(3), .username = std::string(256, 'u')}));
       },
       "conflict: username exceeds 255 bytes (256 given)"},
      {"tab in username",
       [&] { return store_text(identity.create_user({.id = id(3), .username = "a\tb"})); },
       "conflict: username contains control byte 0x09"},
      {"taken username, under the holder's own id too",
       [&] { return store_text(identity.create_user({.id = ANN, .username = "ann"})); },
       "conflict: user with username \"ann\" already exists"},
      {"federated user of no tenant",
       [&] {
         // id(3) is new to the store, so its tenant is looked up and found missing.
         return store_text(identity.create_user({.id = id(3),
                                                 .username = "x",
                                                 .tenant_id = NOBODY,
                                                 .federated = Federation{"i", "s"}}));
       },
       "not found"},
      {"taken federated identity",
       [&] {
         // Id and username are both free. Only the combination of tenant, issuer and subject is
         // taken, by ANN.
         return store_text(identity.create_user({.id = id(3),
                                                 .username = "x",
                                                 .tenant_id = team,
                                                 .federated = Federation{"https://idp", "ann"}}));
       },
       taken_federation},
      {"password of nobody",
       [&] { return store_text(identity.update_user_password_hash("nobody", "h")); }, "not found"},
      {"key of a removed member",
       [&] {
         // Having no tenant is not itself the obstacle, since a user created without one may hold
         // keys. It is the earlier removal that counts.
         return store_text(
             identity.create_api_key({.id = id(11), .user_id = GONE, .lookup_id = "k"}));
       },
       "conflict: this account was removed from its team, so no API key can be created for it"},
      {"taken lookup id",
       [&] {
         // The key id is new and the owner is the same user, yet the lookup id must be unique
         // across keys, so it is refused.
         return store_text(
             identity.create_api_key({.id = id(11), .user_id = ANN, .lookup_id = "ck_ann"}));
       },
       "conflict: api key with lookup id \"ck_ann\" already exists"},
      {"delete another user's key",
       [&] { return store_text(identity.delete_api_key(GONE, id(10))); }, "not found"},
      {"lookup id in other case",
       [&] { return store_text(identity.get_api_key_by_lookup_id("CK_ANN")); }, "not found"},
      {"long key name",
       [&] {
         // Wrong twice over: the user does not exist and the name is 64 bytes long. The text shows
         // that the name is checked before the user is looked up.
         return store_text(
             identity.create_ssh_key_user(NOBODY, {.name = std::string(64, 'k')}, "f"));
       },
       "conflict: ssh_key exceeds 63 bytes (64 given)"},
      {"slash in key name",
       [&] { return store_text(identity.create_ssh_key_user(ANN, {.name = "a/b"}, "f")); },
       "conflict: ssh_key contains '/' which is reserved for key separators"},
      {"key of nobody",
       [&] { return store_text(identity.create_ssh_key_user(NOBODY, {.name = "k"}, "f")); },
       "not found"},
      {"taken key name",
       [&] {
         // Both the name and the fingerprint FP are taken by ANN's key. The name is the one
         // reported, so it is tested first.
         return store_text(
             identity.create_ssh_key_user(ANN, {.name = "laptop", .public_key = "x"}, "FP"));
       },
       fmt::format("conflict: ssh key with name \"laptop\" already exists for user {}", ANN)},
      {"taken fingerprint",
       [&] {
         // A free name and a new public key leave the fingerprint as the only collision within the
         // team.
         return store_text(
             identity.create_ssh_key_tenant(team, {.name = "new", .public_key = "x"}, "FP2"));
       },
       fmt::format("conflict: ssh key with fingerprint FP2 already exists in tenant {}", team)},
      {"taken key id",
       [&] {
         // Name and fingerprint are free here, but the key id is derived from the owner and the
         // public key. The same pair gives the id of the laptop key again.
         return store_text(identity.create_ssh_key_user(
             ANN, {.name = "new", .public_key = "ssh-ed25519 A"}, "FP9"));
       },
       fmt::format("conflict: ssh key with id {} already exists",
                   derive_ssh_key_id(SshKeyScope::User{ANN}, "ssh-ed25519 A"))},
      {"key of no tenant",
       [&] { return store_text(identity.create_ssh_key_tenant(NOBODY, {.name = "k"}, "f")); },
       "not found"},
      {"delete a missing key", [&] { return store_text(identity.delete_ssh_key(NOBODY)); },
       "not found"},
      {"claimed issuer",
       [&] { return store_text(identity.put_idp_config(NOBODY, {.issuer_url = "https://idp"})); },
       "conflict: issuer \"https://idp\" already claimed by another tenant"},
      {"issuer with a slash more",
       [&] { return store_text(identity.get_idp_config_by_issuer("https://idp/")); }, "not found"},
      {"delete a missing configuration",
       [&] { return store_text(identity.delete_idp_config(NOBODY)); }, "not found"},
      {"issuer of another silo",
       [&] {
         // Both trailing slashes come off before the comparison, and the text quotes the trimmed
         // issuer. Identity provider issuers behave differently: there, one slash more makes
         // another issuer.
         return store_text(identity.put_silo_issuer_binding({other_silo.id, "https://realm/a//"}));
       },
       "conflict: issuer \"https://realm/a\" already bound to another silo"},
      {"binding of no silo", [&] { return store_text(identity.get_silo_issuer_binding(NOBODY)); },
       "not found"},
      {"delete a missing binding",
       [&] { return store_text(identity.delete_silo_issuer_binding(NOBODY)); }, "not found"},
      {"seed of a bound issuer",
       [&] {
         // A single seed entry is enough to clash, because seeds are also compared with the
         // bindings already stored, after trimming.
         return store_text(
             identity.seed_silo_issuer_bindings_once({{other_silo.id, "https://realm/a/"}}));
       },
       "conflict: seed issuer \"https://realm/a\" bound to two silos"},
      {"seed naming an issuer twice",
       [&] {
         // Neither spelling is stored yet. The two entries clash with each other once the slash is
         // trimmed, and that is reported although NOBODY is no silo.
         return store_text(identity.seed_silo_issuer_bindings_once(
             {{other_silo.id, "https://realm/b"}, {NOBODY, "https://realm/b/"}}));
       },
       "conflict: seed issuer \"https://realm/b\" bound to two silos"},
      {"tenants of no silo", [&] { return store_text(tenancy.list_tenants_in_silo(NOBODY)); },
       "not found"},

      {"policy of no silo",
       [&] { return store_text(signup.put_silo_signup_policy(NOBODY, {}, std::nullopt)); },
       "not found"},
      {"stale generation",
       [&] { return store_text(signup.put_silo_signup_policy(silo.id, {}, uint64_t{0})); },
       fmt::format("conflict: silo {} signup policy moved on: generation is 1, not 0", silo.id)},
      {"spent challenge",
       [&] { return store_text(signup.record_solved_challenge("sig", silo.id, later)); },
       fmt::format("conflict: challenge signature already recorded for silo {}", silo.id)},
      {"invite of an unknown issuer",
       [&] {
         // The silo is missing as well, so the text proves that the issuer is judged first. The
         // next row repeats the call with a valid issuer and gets as far as the silo.
         return store_text(signup.create_signup_invite(NOBODY, "c", InviteIssuer::Unknown{}, {}, 1,
                                                       "", later, {.id = id(81)}));
       },
       "conflict: cannot mint a signup invite with issuer Unknown"},
      {"invite of no silo",
       [&] {
         return store_text(signup.create_signup_invite(NOBODY, "c", InviteIssuer::Operator{ANN}, {},
                                                       1, "", later, {.id = id(81)}));
       },
       "not found"},
      {"revoked code hash",
       [&] {
         // Revoking an invite does not free its code hash, so a code once withdrawn cannot be
         // minted again in the same silo.
         return store_text(signup.create_signup_invite(
             silo.id, "revoked", InviteIssuer::Operator{ANN}, {}, 1, "", later, {.id = id(81)}));
       },
       fmt::format("conflict: signup invite with this code hash already exists in silo {}",
                   silo.id)},
      {"referral where none are allowed",
       [&] {
         // The seeded policy does not turn referrals on, and the hash is free, so the tenant as
         // issuer is what gets refused.
         return store_text(signup.create_signup_invite(silo.id, "c", by_tenant, {}, 1, "", later,
                                                       {.id = id(81)}));
       },
       fmt::format("conflict: silo {} does not allow tenant-issued referral invites", silo.id)},
      {"revoke a missing invite",
       [&] {
         // An Unknown issuer, refused when minting, is no bar to revoking: this call gets as far
         // as looking up the invite.
         return store_text(
             signup.revoke_signup_invite(NOBODY, InviteIssuer::Unknown{}, {.id = id(81)}));
       },
       "not found"},
      {"revoke twice",
       [&] {
         return store_text(
             signup.revoke_signup_invite(revoked, InviteIssuer::Unknown{}, {.id = id(81)}));
       },
       fmt::format("conflict: signup invite {} is already revoked", revoked)},
      {"code of another silo",
       [&] { return store_text(signup.get_signup_invite_by_code_hash(other_silo.id, "spent")); },
       "not found"},
      {"request with another terms version",
       [&] {
         // Terms versions are compared exactly, so a difference in case is a mismatch.
         return store_text(
             signup.create_signup_request(a_request(std::nullopt, "TOS-1"), {.id = id(81)}));
       },
       "not found"},
      {"request with a revoked code",
       [&] {
         // Revoked, spent and unknown codes all give the same answer, which does not tell the
         // caller which of them applied.
         return store_text(
             signup.create_signup_request(a_request("revoked", "tos-1"), {.id = id(81)}));
       },
       "not found"},
      {"request with a spent code",
       [&] {
         return store_text(
             signup.create_signup_request(a_request("spent", "tos-1"), {.id = id(81)}));
       },
       "not found"},
      {"request with an unknown code",
       [&] {
         // The policy does not demand a code, but one that is given must be usable. It is not
         // ignored in favour of an open signup.
         return store_text(
             signup.create_signup_request(a_request("nope", "tos-1"), {.id = id(81)}));
       },
       "not found"},
      {"request to a silo without a policy",
       [&] {
         NewSignupRequest elsewhere = a_request(std::nullopt, "tos-1");
         // Only the silo differs from a request the seeded silo would accept; the other silo has
         // no policy that would admit it.
         elsewhere.silo_id = other_silo.id;
         return store_text(signup.create_signup_request(elsewhere, {.id = id(81)}));
       },
       "not found"},
      {"redeem with a shorter token",
       [&] {
         // A prefix of the right token is not enough: the whole value has to match.
         return store_text(signup.redeem_signup_request(request, "toke", "s", later, clock.now(),
                                                        {.id = id(81)}));
       },
       "not found"},
      {"redeem at expiry",
       [&] {
         // The token is right and the time passed as now equals the expiry, so the last valid
         // moment lies before the expiry itself.
         return store_text(
             signup.redeem_signup_request(request, "token", "s", later, later, {.id = id(81)}));
       },
       "not found"},
      {"take a missing request", [&] { return store_text(signup.take_signup_request(NOBODY)); },
       "not found"},
      {"rotate in another silo",
       [&] {
         // Request and token belong together, but the silo does not match. The answer is the same
         // as for a request that does not exist.
         return store_text(signup.rotate_signup_request_token(request, other_silo.id, "token", "n",
                                                              later, clock.now()));
       },
       "not found"},
      {"missing session", [&] { return store_text(signup.get_signup_session(NOBODY)); },
       "not found"},
      {"take a missing session", [&] { return store_text(signup.take_signup_session(NOBODY)); },
       "not found"},
      {"begin a missing session",
       [&] { return store_text(signup.begin_signup_completion(NOBODY, team, team)); }, "not found"},
      {"finish a pending session",
       [&] { return store_text(signup.finish_signup_completion(session, team)); },
       fmt::format("conflict: signup session {} has no completion in progress to finish", session)},
      {"signup project of no tenant",
       [&] { return store_text(signup.create_signup_project(NOBODY, {.name = "p"})); },
       "not found"},
      {"invitation to no tenant",
       [&] {
         // id(20) is taken too, but the missing tenant is reported, so the tenant is checked
         // before the id.
         return store_text(signup.create_tenant_invitation({.id = id(20), .tenant_id = NOBODY}));
       },
       "not found"},
      {"invitation under a stored id",
       [&] {
         // The address is free, so the id alone collides. Unlike a user or an API key, an
         // invitation is not replaced by another create under its id.
         return store_text(signup.create_tenant_invitation(
             {.id = id(20), .tenant_id = team, .email = "d@example.com"}));
       },
       fmt::format("conflict: invitation {} already exists", id(20))},
      {"second open invitation",
       [&] {
         return store_text(signup.create_tenant_invitation(
             {.id = id(21), .tenant_id = team, .email = "c@example.com"}));
       },
       "conflict: c@example.com already has an open invitation"},
      {"missing invitation", [&] { return store_text(signup.get_tenant_invitation(NOBODY)); },
       "not found"},
      {"delete a missing invitation",
       [&] { return store_text(signup.delete_tenant_invitation(NOBODY)); }, "not found"},
  };
  for (const auto& c : cases) {
    std::string text;
    // The call runs once, inside the check, and its text is kept in a variable declared outside so
    // that it can be compared afterwards. Neither expectation is fatal, so a failing row is named
    // by its label and the rest still run.
    EXPECT_UNCHANGED(store, text = c.run()) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

}  // namespace
}  // namespace corvel::store::mem
