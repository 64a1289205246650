// Users, API keys, SSH keys and identity providers: the behaviours beyond their refusals.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Exercises users, API keys, SSH keys and provider configurations through sequences of calls whose
// outcome depends on what went before: filling a cap, removing a member twice, replacing a record,
// freeing a name and taking it again. Each test starts from a fresh silo with one team. Where the
// interface offers no way to a state, the test edits the stored user directly and then returns to
// ordinary calls. Ids carry two numbers, the first in the more significant byte, so keys of one
// batch sort by their count.
Uuid id(uint8_t high, uint8_t low) {
  Uuid made;
  made.bytes[0] = 0x73;
  made.bytes[14] = high;
  made.bytes[15] = low;
  return made;
}

class Identity : public StoreTest {
 protected:
  void SetUp() override {
    silo = tenancy.create_silo({.name = "acme"}).value();
    team = tenancy.create_tenant(silo.id, {.name = "team"}).value().id;
  }

  /// Keys `id(from, low)` to `id(to - 1, low)`, each with a lookup id of its own.
  void add_keys(const Uuid& user, uint8_t from, uint8_t to, uint8_t low) {
    // The upper bound is exclusive: 1 to 101 makes a hundred keys. The lookup ids read like 7-0
    // for id(7, 0), and a later check looks one up by that text.
    for (uint8_t n = from; n < to; ++n) {
      identity
          .create_api_key(
              {.id = id(n, low), .user_id = user, .lookup_id = fmt::format("{}-{}", n, low)})
          .value();
    }
  }

  IdentityStore& identity = store.identity();
  TenancyStore& tenancy = store.tenancy();
  Silo silo;
  Uuid team;
};

// The counts build on each other: 100 keys to reach the cap, one swapped for another, then 50 more
// past it, which gives the 150 that the removal must report.
TEST_F(Identity, ATeamMemberHoldsAHundredKeysAndLosesThemAllWithItsTeam) {
  const Uuid member = id(0, 1), operator_id = id(0, 2);
  identity.create_user({.id = member, .username = "member", .tenant_id = team}).value();
  identity.create_user({.id = operator_id, .username = "operator"}).value();

  add_keys(member, 1, 101, 0);
  const std::string capped =
      "conflict: this account already holds 100 API keys, the most a team member may hold; "
      "delete one before creating another";
  EXPECT_EQ(
      store_text(identity.create_api_key({.id = id(200, 0), .user_id = member, .lookup_id = "x"})),
      capped);
  // The cap counts the keys held now, not those ever created: deleting one brings the count to 99
  // and leaves room for exactly one more.
  identity.delete_api_key(member, id(50, 0)).value();
  identity.create_api_key({.id = id(200, 0), .user_id = member, .lookup_id = "x"}).value();
  add_keys(operator_id, 1, 130, 1);  // a cluster-wide user is not capped
  EXPECT_EQ(identity.list_api_keys(operator_id).value().size(), 129U);

  // Fifty more land while the member is briefly cluster-wide, then it is a member again.
  store.seed([&](Inner& inner) {
    // Clearing the tenant in the stored state leaves no trace of a removal. The user then counts
    // as cluster-wide and may go past the cap, which a removed member could not.
    inner.tenancy->users.modify(member, [](User& u) { u.tenant_id.reset(); }).value();
  });
  add_keys(member, 101, 151, 2);
  store.seed([&](Inner& inner) {
    inner.tenancy->users.modify(member, [&](User& u) { u.tenant_id = team; }).value();
  });
  // At 150 keys the refusal is the same as at 100, so the cap must be tested as "at least" and not
  // as "equal to".
  EXPECT_EQ(
      store_text(identity.create_api_key({.id = id(201, 0), .user_id = member, .lookup_id = "y"})),
      capped);

  const auto revoked =
      identity.revoke_tenant_member_credentials(member, team, false, clock.now(), {.id = id(0, 9)})
          .value();
  // The count covers all 150 keys, while the list of ids stops at 100. Code that needs the total
  // must read the count and not the length of the list.
  EXPECT_EQ(revoked.api_keys_revoked, 150U);
  ASSERT_EQ(revoked.api_key_ids.size(), 100U);
  EXPECT_TRUE(std::ranges::is_sorted(revoked.api_key_ids));
  // id(1, 0) is the lowest id the member holds, so a sorted list that starts from the lowest has
  // to begin with it.
  EXPECT_EQ(revoked.api_key_ids.front(), id(1, 0));
  EXPECT_EQ(revoked.username, "member");
  EXPECT_EQ(identity.list_api_keys(member).value(), std::vector<ApiKey>{});
  // The lookup entry goes with the key; one left behind would still resolve the lookup id of a
  // revoked key.
  EXPECT_EQ(store_text(identity.get_api_key_by_lookup_id("7-0")), "not found");
  // The filed entry carries the full count too, not the length of the shortened list.
  const AuditOutboxEntry filed = store.audit().get_audit_outbox(id(0, 9)).value().value();
  EXPECT_EQ(RevokedMemberCredentials::from_payload(filed.payload, std::nullopt)->api_keys_revoked,
            150U);
  // With the flag passed as false the user row stays and only its link to the team is cut.
  EXPECT_FALSE(identity.get_user_by_id(member).value()->tenant_id);

  // Again: nothing left to take, but its own entry is filed.
  const auto again =
      identity.revoke_tenant_member_credentials(member, team, false, clock.now(), {.id = id(0, 10)})
          .value();
  EXPECT_EQ(again.member_row, MemberRowOutcome::NoTenant);
  EXPECT_EQ(again.api_keys_revoked, 0U);
  EXPECT_TRUE(store.audit().get_audit_outbox(id(0, 10)).value());
  // The member now holds no keys, so the cap cannot be the reason. The removal is remembered and
  // outlasts the second revoke.
  EXPECT_EQ(
      store_text(identity.create_api_key({.id = id(202, 0), .user_id = member, .lookup_id = "z"})),
      "conflict: this account was removed from its team, so no API key can be created for it");
}

TEST_F(Identity, ARemovedMemberCreatedAgainForItsTenantIsStoredWithout) {
  const Uuid user = id(0, 1);
  const Federation idp{"https://idp", "s"};
  identity.create_user({.id = user, .username = "u", .tenant_id = team, .federated = idp}).value();
  identity.revoke_tenant_member_credentials(user, team, true, clock.now(), {.id = id(0, 9)})
      .value();
  // Another user can take the same federated identity at once, so the removal must have released
  // it.
  identity.create_user({.id = id(0, 2), .username = "v", .tenant_id = team, .federated = idp})
      .value();

  // The identity is entered for another user and the tenant is gone: neither is looked at.
  tenancy.delete_tenant(team).value();
  // With the tenant deleted and the identity taken, this create would be refused for an ordinary
  // new user. For a removed member the tenant is dropped instead, and the call succeeds.
  const User back =
      identity.create_user({.id = user, .username = "u2", .tenant_id = team, .federated = idp})
          .value();
  EXPECT_FALSE(back.tenant_id);
  const Tenant other = tenancy.create_tenant(silo.id, {.name = "other"}).value();
  // The removal concerns only the team the user was removed from: a create for a different tenant
  // keeps that tenant.
  EXPECT_EQ(
      identity.create_user({.id = user, .username = "u3", .tenant_id = other.id}).value().tenant_id,
      other.id);
}

TEST_F(Identity, CapabilityEditsFileTheirEntryOnlyWhenTheSetChanges) {
  const Uuid user = id(0, 1);
  EXPECT_FALSE(identity.has_any_user().value());
  identity.create_user({.id = user, .username = "ops", .fleet_admin = true}).value();
  EXPECT_TRUE(identity.has_any_user().value());

  // The outer result says whether the call was accepted, the inner optional whether the user
  // exists, and the flag whether the set changed.
  auto grant = [&](Capability c, uint8_t entry) {
    return identity.grant_user_capability(user, c, {.id = id(1, entry)}).value()->changed;
  };
  EXPECT_TRUE(grant(Capability::StorageAdmin, 1));
  EXPECT_FALSE(grant(Capability::StorageAdmin, 2));
  EXPECT_FALSE(identity.revoke_user_capability(user, Capability::SystemRead, {.id = id(1, 3)})
                   .value()
                   ->changed);
  EXPECT_TRUE(grant(Capability::SystemRead, 1));  // replaces the entry under its id
  // A user that is not there is none, its entry dropped.
  const Uuid nobody = id(0, 9);
  EXPECT_EQ(identity.grant_user_capability(nobody, Capability::SystemRead, {.id = id(1, 4)})
                .value()
                .has_value(),
            false);
  EXPECT_EQ(identity.revoke_user_capability(nobody, Capability::StorageAdmin, {.id = id(1, 5)})
                .value()
                .has_value(),
            false);
  // Two edits changed the set, but both were filed under id(1, 1), so one entry remains. The edits
  // without effect and those for a missing user filed none.
  EXPECT_EQ(store.audit().list_audit_outbox(std::nullopt, 10).value().size(), 1U);
  EXPECT_EQ(identity.get_user_by_id(user).value()->capabilities,
            (Capabilities{Capability::SystemRead, Capability::StorageAdmin}));

  // The migration fills only empty sets from the role flags.
  identity.create_user({.id = id(0, 2), .username = "root", .is_root = true}).value();
  identity.create_user({.id = id(0, 3), .username = "fleet", .fleet_admin = true}).value();
  identity.create_user({.id = id(0, 4), .username = "plain"}).value();
  // Only root and fleet count. The user ops has a role flag but already holds capabilities, and
  // plain has no flag to derive them from.
  EXPECT_EQ(identity.migrate_user_capabilities().value(), 2U);
  EXPECT_EQ(identity.get_user_by_id(id(0, 3)).value()->capabilities,
            (Capabilities{Capability::SystemRead, Capability::SystemOperate}));
  // A second run finds nothing to fill, so the migration can be repeated without harm to sets
  // already there.
  EXPECT_EQ(identity.migrate_user_capabilities().value(), 0U);

  const User updated = identity.update_user_password_hash("ops", "argon2id$new").value();
  EXPECT_EQ(updated.password_hash, "argon2id$new");
  // The password is replaced within the existing record, so the capabilities granted earlier have
  // to survive it.
  EXPECT_EQ(updated.capabilities, identity.get_user_by_id(user).value()->capabilities);
}

TEST_F(Identity, SshKeysAreUniquePerOwnerAndTheirDeleteFreesThem) {
  const Uuid user = id(0, 1);
  identity.create_user({.id = user, .username = "u", .tenant_id = team}).value();
  const SshKey mine =
      identity.create_ssh_key_user(user, {.name = "k", .public_key = "ssh-ed25519 A"}, "FP")
          .value();
  // Name, public key and fingerprint all repeat the user's key. The owner differs, and that is
  // enough for all three to be accepted and for a different id.
  const SshKey shared =
      identity.create_ssh_key_tenant(team, {.name = "k", .public_key = "ssh-ed25519 A"}, "FP")
          .value();
  EXPECT_NE(mine.id, shared.id);
  EXPECT_EQ(mine.description, "");
  // The user belongs to this team, yet the list holds only the key the team itself owns.
  EXPECT_EQ(identity.list_ssh_keys_in_tenant(team).value(), std::vector{shared});

  identity.delete_ssh_key(mine.id).value();
  EXPECT_EQ(identity.get_ssh_key(mine.id).value(), std::nullopt);
  EXPECT_EQ(store_text(identity.delete_ssh_key(mine.id)), "not found");
  // Same owner, name, public key and fingerprint, hence the same derived id. An entry left over
  // from the deleted key in any of these would turn this into a conflict.
  identity.create_ssh_key_user(user, {.name = "k", .public_key = "ssh-ed25519 A"}, "FP").value();
}

TEST_F(Identity, ATenantMovingToAnotherIssuerFreesItsFirst) {
  // Neither id was created as a tenant, and the configurations are stored all the same.
  const Uuid a = id(0, 1), b = id(0, 2);
  identity.put_idp_config(a, {.issuer_url = "https://x", .client_secret = "one"}).value();
  // A tenant may put its own issuer again: that replaces the configuration and is no competing
  // claim.
  identity.put_idp_config(a, {.issuer_url = "https://x", .client_secret = "two"}).value();
  EXPECT_EQ(identity.get_idp_config(a).value()->client_secret, "two");
  identity.put_idp_config(b, {.issuer_url = "https://x/"}).value();  // another issuer to the store
  // This move releases the first issuer. Without it the next line would be refused, as the issuer
  // would still be claimed by a.
  identity.put_idp_config(a, {.issuer_url = "https://y"}).value();
  identity.put_idp_config(b, {.issuer_url = "https://x"}).value();
  EXPECT_EQ(identity.get_idp_config_by_issuer("https://x").value().tenant_id, b);
  EXPECT_EQ(store_text(identity.get_idp_config_by_issuer("https://x/")), "not found");
  // Five puts leave two configurations, one for each tenant, because a put replaces what the
  // tenant had.
  EXPECT_EQ(identity.list_idp_configs().value().size(), 2U);
  identity.delete_idp_config(a).value();
  EXPECT_EQ(store_text(identity.get_idp_config_by_issuer("https://y")), "not found");
  EXPECT_EQ(identity.get_idp_config(a).value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
