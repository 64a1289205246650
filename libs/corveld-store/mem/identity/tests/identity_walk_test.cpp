// The identity and signup families end to end: members and their keys in a tenant, a signup from
// its request to the tenant's first project, and replacements that leave no stale index entry.
#include <gtest/gtest.h>

#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/contract/signup_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Follows records through their whole life and checks, after each step, both the direct read and
// the indexes that lead to it. The first test runs from a tenant's members and keys to a signup,
// where each stage hands its id to the next: invite, request, session, claimed tenant, project.
// The second replaces users and keys under ids already in use and looks for leftovers of the old
// record. The last needs no store and compares operation names with what is listed for each
// interface.
Uuid id(uint8_t n) {
  return test_id(0x70, n);
}

class IdentityWalk : public StoreTest {
 protected:
  IdentityStore& identity = store.identity();
  SignupStore& signup = store.signup();
  TenancyStore& tenancy = store.tenancy();

  // The caller chooses the tenant id because a signup session claims that id before the tenant
  // exists. The same id doubles as the id of the audit entry, and only the tenant is taken from
  // the returned pair.
  Tenant pending_tenant(const Silo& silo, const Uuid& tenant_id) {
    return tenancy
        .create_tenant_with_standing(silo.id, tenant_id, {.name = "signed-up"},
                                     {.status = StandingStatus::Pending}, {.id = tenant_id})
        .value()
        .first;
  }
};

TEST_F(IdentityWalk, MembersAndKeysThenASignupIntoAPendingTenantsProject) {
  const Silo silo = tenancy.create_silo({.name = "acme"}).value();
  const Tenant team = tenancy.create_tenant(silo.id, {.name = "team"}).value();

  // Members of the tenant, one local and one federated, with their keys.
  const User ann = identity
                       .create_user({.id = id(1),
                                     .username = "ann",
                                     .password_hash = "argon2id$ann",
                                     .tenant_id = team.id})
                       .value();
  const User bob = identity
                       .create_user({.id = id(2),
                                     .username = "bob",
                                     .tenant_id = team.id,
                                     .federated = Federation{"https://idp.example", "sub-bob"}})
                       .value();
  EXPECT_EQ(identity.get_user_by_username("ann").value(), ann);
  EXPECT_EQ(identity.get_user_by_federation(team.id, "https://idp.example", "sub-bob").value(),
            bob);
  // Issuer and subject are the same, but the tenant is part of the key, so the silo's default
  // tenant does not find Bob.
  EXPECT_EQ(
      identity.get_user_by_federation(silo.default_tenant_id, "https://idp.example", "sub-bob")
          .value(),
      std::nullopt);

  const ApiKey key =
      identity
          .create_api_key(
              {.id = id(10), .user_id = ann.id, .lookup_id = "ck_ann", .secret_hash = "sha256$x"})
          .value();
  // The lookup returns the same record that the create handed back, so nothing is lost or altered
  // on the way into the store.
  EXPECT_EQ(identity.get_api_key_by_lookup_id("ck_ann").value(), key);
  const SshKey laptop =
      identity
          .create_ssh_key_user(ann.id, {.name = "laptop", .public_key = "ssh-ed25519 AAAA"},
                               "SHA256:ann")
          .value();
  // The id follows from the owner and the public key alone. Neither the name nor the fingerprint
  // goes into it, so a caller can work it out without asking the store.
  EXPECT_EQ(laptop.id, derive_ssh_key_id(SshKeyScope::User{ann.id}, "ssh-ed25519 AAAA"));
  EXPECT_EQ(identity.list_ssh_keys_for_user(ann.id).value(), std::vector{laptop});
  // Ann is a member of the team, but her key is her own and does not appear among the keys of the
  // tenant.
  EXPECT_EQ(identity.list_ssh_keys_in_tenant(team.id).value(), std::vector<SshKey>{});

  // Removing Bob takes his federated identity and keys; Ann is untouched.
  const auto removed =
      identity.revoke_tenant_member_credentials(bob.id, team.id, false, clock.now(), {.id = id(20)})
          .value();
  // Unlinked is the outcome when the member still belonged to the tenant and its row was kept. A
  // repeat on the same user would find no tenant to unlink.
  EXPECT_EQ(removed.member_row, MemberRowOutcome::Unlinked);
  EXPECT_EQ(identity.get_user_by_federation(team.id, "https://idp.example", "sub-bob").value(),
            std::nullopt);
  // The unlink record keeps the tenant the user came from, which the user row itself no longer
  // names.
  EXPECT_EQ(tenancy.get_tenant_unlink(bob.id).value()->tenant_id, team.id);
  EXPECT_EQ(identity.list_api_keys(ann.id).value(), std::vector{key});

  // A signup: policy, invite, request, session, completion, the new tenant's project.
  SettingsStore& settings = store.settings();
  // Settings are read whole, changed in one field and put back, so the other values stay as they
  // were.
  Settings open = settings.get_settings().value();
  open.signup_enabled_default = true;
  settings.put_settings(open).value();
  // The expected generation is 0 because the silo has no policy yet. Any other number would be
  // refused as stale, and this put moves the generation on to 1.
  signup.put_silo_signup_policy(silo.id, {.enabled = true, .tos_version = "tos-1"}, uint64_t{0})
      .value();
  // Bound to one address and good for a single use, so the request below has to match the address
  // and will exhaust the invite.
  const SignupInvite invite =
      signup
          .create_signup_invite(silo.id, "code-hash", InviteIssuer::Operator{ann.id},
                                "New@Example.com", 1, "tos-1",
                                clock.now() + Duration(3600'000'000'000), {.id = id(30)})
          .value();
  // The address differs from the invite's in case and by a leading space and is still accepted, so
  // the two are normalised for the comparison.
  const SignupRequest request =
      signup
          .create_signup_request({.silo_id = silo.id,
                                  .email = " new@example.com",
                                  .token_hash = "token-hash",
                                  .invite_code_hash = "code-hash",
                                  .tos_version = "tos-1",
                                  .expires_at = clock.now() + Duration(600'000'000'000)},
                                 {.id = id(31)})
          .value();
  EXPECT_EQ(request.invite_id, invite.id);
  // The use is counted when the request is created, not when it is redeemed. With a limit of 1 the
  // invite is already spent here, before any session exists.
  EXPECT_EQ(signup.get_signup_invite_by_code_hash(silo.id, "code-hash").value().redeemed_count, 1U);

  const SignupSession session = signup
                                    .redeem_signup_request(request.id, "token-hash", "session-hash",
                                                           clock.now() + Duration(600'000'000'000),
                                                           clock.now(), {.id = id(32)})
                                    .value();
  // Normalising serves the comparison only: the session carries the address just as it was typed,
  // leading space included.
  EXPECT_EQ(session.email, " new@example.com");
  EXPECT_TRUE(session.completion.is<SignupCompletionState::Pending>());
  // Redeeming consumed the request, so it can be neither taken nor redeemed a second time.
  EXPECT_EQ(store_text(signup.take_signup_request(request.id)), "not found");

  const Uuid tenant_id = id(40), saga = id(41);
  // The call returns the state it found, not the one it leaves. Pending therefore means that this
  // caller made the claim, and the session is now provisioning under these two ids.
  EXPECT_TRUE(signup.begin_signup_completion(session.id, tenant_id, saga)
                  .value()
                  .is<SignupCompletionState::Pending>());
  // A second begin with other ids changes nothing and returns the first claim, so a repeated
  // attempt can carry on with id(40) and id(41) instead of provisioning another tenant. The ids 50
  // and 51 must not show up anywhere.
  EXPECT_UNCHANGED(store, {
    const SignupCompletionState again =
        signup.begin_signup_completion(session.id, id(50), id(51)).value();
    const auto* claimed = again.get_if<SignupCompletionState::Provisioning>();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->tenant_id, tenant_id);
    EXPECT_EQ(claimed->saga_id, saga);
  });

  // The tenant is created under the id that the session claimed, which is also the one the finish
  // below has to name.
  const Tenant minted = pending_tenant(silo, tenant_id);
  // A pending tenant is refused a project on the ordinary path. This shows that the next call
  // succeeds through the signup path and not because the tenant is already active.
  EXPECT_EQ(store_text(tenancy.create_project(minted.id, {.name = "first"})),
            fmt::format("tenant {} may not provision", minted.id));
  const Project first = signup.create_signup_project(minted.id, {.name = "first"}).value();
  EXPECT_EQ(first.tenant_id, minted.id);
  // Finishing works only from a completion in progress; on a session still pending it is refused.
  // Here the begin above supplied that state.
  EXPECT_TRUE(signup.finish_signup_completion(session.id, tenant_id)
                  .value()
                  .is<SignupCompletionState::Provisioned>());
  // Taking returns the session even after it is provisioned, so the caller gets the finished
  // record back in the same step.
  EXPECT_EQ(signup.take_signup_session(session.id).value().id, session.id);
}

// Creating under an id already in use replaces the record. Each index must then drop the old
// username, federated identity, lookup id or owner, or later reads would reach a record that no
// longer has them.
TEST_F(IdentityWalk, AReplacementUnderTheSameIdLeavesNoEntryOfTheOldRecord) {
  const Silo silo = tenancy.create_silo({.name = "acme"}).value();
  const Uuid team = silo.default_tenant_id;
  identity
      .create_user({.id = id(1),
                    .username = "alice",
                    .tenant_id = team,
                    .federated = Federation{"https://idp", "old"}})
      .value();
  // Same id, but a new username and a new subject, so two index entries have to move with this one
  // call.
  identity
      .create_user({.id = id(1),
                    .username = "alice2",
                    .tenant_id = team,
                    .federated = Federation{"https://idp", "new"}})
      .value();
  // Both old keys are asked for separately, since each has its own index and one could be cleaned
  // while the other is forgotten.
  EXPECT_EQ(identity.get_user_by_username("alice").value(), std::nullopt);
  EXPECT_EQ(identity.get_user_by_federation(team, "https://idp", "old").value(), std::nullopt);
  EXPECT_EQ(identity.get_user_by_username("alice2").value()->id, id(1));
  // Both freed keys may be taken by another user at once.
  identity
      .create_user({.id = id(2),
                    .username = "alice",
                    .tenant_id = team,
                    .federated = Federation{"https://idp", "old"}})
      .value();

  identity.create_api_key({.id = id(10), .user_id = id(1), .lookup_id = "first"}).value();
  // This replacement changes the owner as well as the lookup id. The key has to leave the first
  // user's list and enter the second's, and its old lookup id has to stop resolving.
  identity.create_api_key({.id = id(10), .user_id = id(2), .lookup_id = "second"}).value();
  EXPECT_EQ(store_text(identity.get_api_key_by_lookup_id("first")), "not found");
  EXPECT_EQ(identity.list_api_keys(id(1)).value(), std::vector<ApiKey>{});
  EXPECT_EQ(identity.list_api_keys(id(2)).value().size(), 1U);
  // Succeeds only if the lookup id was really released; a stale entry for id(10) would make it a
  // conflict.
  identity.create_api_key({.id = id(11), .user_id = id(1), .lookup_id = "first"}).value();

  // Reads the state itself, because an orphaned index entry might never show through the
  // interface. Two users and two keys are left, so each index must hold exactly two entries; one
  // stale username would make it three.
  store.inspect([](const Inner& inner) {
    EXPECT_TRUE(inner.tenancy->check());
    EXPECT_EQ(inner.tenancy->users.user_by_username.size(), 2U);
    EXPECT_EQ(inner.tenancy->api_keys.api_key_by_lookup_id.size(), 2U);
  });
}

// Each check expects an empty list of names that are not listed, so a failure prints the very
// operations concerned. It works in one direction only: an operation added to an interface but not
// named here goes unnoticed.
TEST(IdentityOperations, AreListedUnderTheirInterfaces) {
  EXPECT_EQ(unlisted("IdentityStore", {"create_user",
                                       "get_user_by_id",
                                       "get_user_by_username",
                                       "get_user_by_federation",
                                       "has_any_user",
                                       "grant_user_capability",
                                       "revoke_user_capability",
                                       "update_user_password_hash",
                                       "migrate_user_capabilities",
                                       "create_api_key",
                                       "list_api_keys",
                                       "delete_api_key",
                                       "get_api_key_by_lookup_id",
                                       "revoke_tenant_member_credentials",
                                       "create_ssh_key_user",
                                       "create_ssh_key_tenant",
                                       "list_ssh_keys_for_user",
                                       "list_ssh_keys_in_tenant",
                                       "get_ssh_key",
                                       "delete_ssh_key",
                                       "put_idp_config",
                                       "get_idp_config",
                                       "list_idp_configs",
                                       "delete_idp_config",
                                       "get_idp_config_by_issuer",
                                       "put_silo_issuer_binding",
                                       "get_silo_issuer_binding",
                                       "list_silo_issuer_bindings",
                                       "delete_silo_issuer_binding",
                                       "seed_silo_issuer_bindings_once",
                                       "silo_issuers_seeded",
                                       "read_silo_issuer_generation",
                                       "wait_silo_issuer_generation"}),
            std::vector<std::string>{});
  // An operation that is renamed or moved to another interface has to be changed here too, as
  // names are matched for each interface separately.
  EXPECT_EQ(unlisted("SignupStore", {"get_silo_signup_policy",
                                     "put_silo_signup_policy",
                                     "record_solved_challenge",
                                     "delete_solved_challenge",
                                     "create_signup_invite",
                                     "revoke_signup_invite",
                                     "list_signup_invites",
                                     "get_signup_invite_by_code_hash",
                                     "count_active_referral_invites",
                                     "create_signup_request",
                                     "redeem_signup_request",
                                     "take_signup_request",
                                     "rotate_signup_request_token",
                                     "list_expired_signup_requests",
                                     "list_expired_signup_sessions",
                                     "list_expired_signup_solved_challenges",
                                     "get_signup_session",
                                     "take_signup_session",
                                     "begin_signup_completion",
                                     "finish_signup_completion",
                                     "create_signup_project",
                                     "create_tenant_invitation",
                                     "get_tenant_invitation",
                                     "list_tenant_invitations",
                                     "delete_tenant_invitation"}),
            std::vector<std::string>{});
  // Only a few names are checked for this interface and the next, not their full set of
  // operations.
  EXPECT_EQ(unlisted("TenancyStore",
                     {"list_tenants_in_silo", "list_projects_in_tenant", "get_tenant_unlink"}),
            std::vector<std::string>{});
  EXPECT_EQ(unlisted("ImageStore", {"list_package_versions"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvel::store::mem
