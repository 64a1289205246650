// The small rules over tenancy records: completions, trial spans, capabilities and roles, removed
// members' payloads, SSH key ids and the views that drop credentials.
#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/ssh_key.hpp"
#include "corveld-store/tenancy/tenant.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store {
namespace {

// Exercises the decisions made on tenancy records: finishing a signup, limiting trials, granting
// capabilities, restricting resources, recording revoked keys and deriving SSH key ids. The
// functions are mostly called on plain values, with results compared as JSON or as message text.
// Fixed ids make the expected texts and hashes repeatable. One test starts a Python process to
// compute ids independently, so it needs an interpreter at the path it names.
const Uuid A = *Uuid::parse_hyphenated("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d");
const Uuid B = *Uuid::parse_hyphenated("1c8f9dab-2e3f-4b4c-9d5e-6f7a8b9cad1e");
const Uuid SESSION = *Uuid::parse_hyphenated("2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f");

TEST(Signup, FinishingACompletionBindsTheSessionToOneTenant) {
  using S = SignupCompletionState;
  // Brings the new state and the refusal down to one string, so both kinds of row fit in one
  // table.
  auto finish = [](const S& state, const Uuid& tenant) {
    auto result = finish_completion(state, SESSION, tenant);
    return result ? record::to_json(*result) : result.error().message();
  };
  // The finished state keeps the tenant id alone; the second id of a completion in progress is
  // gone.
  const std::string provisioned_a =
      R"({"kind":"provisioned","ids":{"tenant_id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"}})";
  const std::string bound =
      "conflict: signup session 2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f is already bound to tenant "
      "0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d, not 1c8f9dab-2e3f-4b4c-9d5e-6f7a8b9cad1e";
  // Only the first id of a completion in progress decides: {A, B} finishes for A but conflicts for
  // B. Finishing again for the same tenant returns the same state, so a repeated call does no
  // harm, while another tenant is refused. A pending or unknown state cannot be finished.
  const std::pair<std::string, std::string> cases[] = {
      {finish(S::Provisioning{A, B}, A), provisioned_a},
      {finish(S::Provisioning{A, A}, A), provisioned_a},
      {finish(S::Provisioning{A, B}, B), bound},
      {finish(S::Provisioned{A}, A), provisioned_a},
      {finish(S::Provisioned{A}, B), bound},
      {finish(S::Pending{}, A),
       "conflict: signup session 2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f has no completion in "
       "progress to finish"},
      {finish(S::Unknown{}, A),
       "conflict: signup session 2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f carries a completion state "
       "this binary cannot classify"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
  // Beyond the text, the refusal must carry a StoreError that callers can look up by type.
  EXPECT_TRUE(finish_completion(S::Pending{}, SESSION, A).error().find<StoreError>());
  EXPECT_EQ(record::to_json(S{S::Pending{}}), R"({"kind":"pending"})");
}

TEST(Signup, TrialSpansStopAtAYearAndSignupNeedsBothSwitches) {
  // The limit is 365 x 86,400 = 31,536,000 seconds. The rows test one second below it, the limit
  // itself, a larger value that is cut down, and zero, which stays zero.
  const std::pair<uint64_t, int64_t> cases[] = {
      {40'000'000, 31'536'000}, {31'535'999, 31'535'999}, {31'536'000, 31'536'000}, {0, 0}};
  for (auto [secs, expected] : cases) {
    EXPECT_EQ(TrialPolicy{.window_secs = secs}.window().count(), expected);
    EXPECT_EQ(TrialPolicy{.retention_secs = secs}.retention().count(), expected);
  }
  // Runs through all four combinations; signup is on only when the silo's own switch and the
  // cluster's are both on.
  for (bool enabled : {false, true})
    for (bool cluster : {false, true})
      EXPECT_EQ(effective_enabled(SiloSignupPolicy{.enabled = enabled}, cluster),
                enabled && cluster);
}

TEST(Users, CapabilitiesFollowTheRoleFlagsAndEditsReportAChange) {
  using enum Capability;
  // The first flag gives all four capabilities, and adding the second changes nothing. The second
  // flag alone gives read and operate.
  EXPECT_EQ(capabilities_for_role(true, false),
            (Capabilities{SystemRead, SystemOperate, SystemConfigWrite, StorageAdmin}));
  EXPECT_EQ(capabilities_for_role(true, true), capabilities_for_role(true, false));
  EXPECT_EQ(capabilities_for_role(false, true), (Capabilities{SystemRead, SystemOperate}));
  EXPECT_EQ(capabilities_for_role(false, false), Capabilities{});

  Capabilities held;
  // apply() returns whether the set changed, so granting a capability already held, or revoking
  // one not held, gives false.
  EXPECT_TRUE((CapabilityEdit{CapabilityEdit::Kind::Grant, StorageAdmin}.apply(held)));
  EXPECT_TRUE((CapabilityEdit{CapabilityEdit::Kind::Grant, SystemRead}.apply(held)));
  EXPECT_FALSE((CapabilityEdit{CapabilityEdit::Kind::Grant, SystemRead}.apply(held)));
  EXPECT_FALSE((CapabilityEdit{CapabilityEdit::Kind::Revoke, SystemOperate}.apply(held)));
  // Storage was granted first but is written last, so the output does not follow the order of the
  // grants.
  EXPECT_EQ(record::to_json(held), R"(["system-read","storage-admin"])");
  EXPECT_TRUE((CapabilityEdit{CapabilityEdit::Kind::Revoke, StorageAdmin}.apply(held)));
  EXPECT_EQ(held, Capabilities{SystemRead});
}

TEST(Users, IdentityRoleNamesMapExactly) {
  // These are the identity provider's names, not those of the command line: Viewer is "read_only"
  // here and "viewer" maps to nothing. Case and surrounding spaces are not forgiven.
  const std::pair<std::string_view, std::optional<TenantRole>> cases[] = {
      {"tenant_admin", TenantRole::Admin},
      {"tenant_member", TenantRole::Member},
      {"read_only", TenantRole::Viewer},
      {"billing_viewer", TenantRole::BillingViewer},
      {"billing_manager", TenantRole::BillingManager},
      {"viewer", std::nullopt},
      {"TENANT_ADMIN", std::nullopt},
      {" tenant_admin", std::nullopt},
      {"", std::nullopt},
      {"offline_access", std::nullopt},
  };
  for (auto [name, role] : cases) {
    EXPECT_EQ(from_identity_name(name), role) << name;
    // The reverse mapping is tested only where a role exists, which proves that both directions
    // agree.
    if (role) EXPECT_EQ(identity_name(*role), name);
  }
}

TEST(Users, ClaimantsUseRestrictedResourcesOnlyWhenListed) {
  const std::vector<Uuid> none, only_a{A};
  // An operator passes even though the list names only a tenant.
  EXPECT_TRUE(Claimant::by_operator().may_use(only_a));
  // An empty list means the resource is unrestricted, not that nobody may use it.
  EXPECT_TRUE(Claimant::by_tenant(B).may_use(none));
  EXPECT_TRUE(Claimant::by_tenant(A).may_use(only_a));
  EXPECT_FALSE(Claimant::by_tenant(B).may_use(only_a));
}

TEST(Users, ViewsCarryNoCredentialAndTheKeyLimitHasItsText) {
  // Fills the fields that the view has to drop with recognizable text, so that a leak can be found
  // by searching.
  const User user{.id = A,
                  .username = "alice",
                  .password_hash = "$argon2id$hash",
                  .tenant_id = B,
                  .federated = Federation{"https://idp/realms/r", "sub-1"},
                  .fleet_admin = true,
                  .capabilities = {Capability::SystemRead}};
  const auto view = record::to_json(UserView::from(user));
  for (auto dropped : {"argon2id", "idp/realms", "sub-1", "fleet_admin"})
    EXPECT_FALSE(view.contains(dropped)) << view;
  EXPECT_TRUE(view.contains(R"("capabilities":["system-read"],"tenant_id":")"));

  const auto key_view = record::to_json(ApiKeyView::from(
      ApiKey{.id = A, .user_id = B, .lookup_id = "ck_look", .secret_hash = "hashed"}));
  // The lookup id has to disappear as well as the hash.
  EXPECT_FALSE(key_view.contains("ck_look") || key_view.contains("hashed")) << key_view;
  // The third value is the client secret, which has no key in the result. The absent audience is
  // still written, as null.
  EXPECT_EQ(record::to_json(IdpConfigView::from({"https://idp", "client", "s3cr3t", {}})),
            R"({"issuer_url":"https://idp","client_id":"client","audience":null})");
  EXPECT_EQ(member_key_limit_refusal(),
            "this account already holds 100 API keys, the most a team member may hold; delete one "
            "before creating another");
}

TEST(Tenants, RevokedCredentialsKeepTheFirstHundredIdsAndRoundTripTheirPayload) {
  RevokedMemberCredentials revoked{.member_row = MemberRowOutcome::OtherTenant};
  std::vector<Uuid> ids;
  // 150 ids go past the limit of 100 on the stored list.
  for (int i = 0; i != 150; ++i) ids.push_back(Uuid::random());
  for (const auto& id : ids) revoked.record_key(id);
  // The count goes on after the list is full, so 150 keys revoked leave 100 ids. Code that needs
  // the total must use the count and not the length of the list.
  EXPECT_EQ(revoked.api_keys_revoked, 150);
  EXPECT_EQ(revoked.api_key_ids, std::vector(ids.begin(), ids.begin() + 100));

  // An unrelated key and an outdated member_row are already present: the first must survive, the
  // second must be overwritten.
  record::Value payload = record::Object{{"actor", "op"}, {"member_row", "stale"}};
  revoked.complete_payload(payload);
  EXPECT_EQ(payload["actor"], record::Value("op"));
  EXPECT_EQ(payload["member_row"], record::Value("other_tenant"));
  // The username is not taken from the payload but passed in by the caller.
  auto read = RevokedMemberCredentials::from_payload(payload, "bob");
  ASSERT_TRUE(read);
  revoked.username = "bob";
  EXPECT_EQ(record::to_json(read->api_key_ids), record::to_json(revoked.api_key_ids));
  EXPECT_EQ(read->api_keys_revoked, 150);
  EXPECT_EQ(read->username, "bob");

  // A payload that is not an object has no keys to keep, so it is replaced by a new object as a
  // whole.
  for (record::Value replaced :
       {record::Value(), record::Value("text"), record::Value(record::Array{1})}) {
    RevokedMemberCredentials{}.complete_payload(replaced);
    EXPECT_EQ(replaced.to_string(),
              R"({"api_key_ids":[],"api_keys_revoked":0,"member_row":"missing"})");
  }

  // The object rows each spoil or leave out one key and keep the others valid, so the refusal can
  // be traced to that key.
  const std::string_view refused[] = {
      R"({"api_keys_revoked":-1,"api_key_ids":[],"member_row":"missing"})",
      R"({"api_keys_revoked":1.5,"api_key_ids":[],"member_row":"missing"})",
      R"({"api_keys_revoked":"1","api_key_ids":[],"member_row":"missing"})",
      R"({"api_keys_revoked":1,"api_key_ids":["x"],"member_row":"missing"})",
      R"({"api_keys_revoked":1,"api_key_ids":{},"member_row":"missing"})",
      R"({"api_keys_revoked":1,"api_key_ids":[],"member_row":"Missing"})",
      R"({"api_keys_revoked":1,"api_key_ids":[]})",
      R"([1])",
  };
  for (auto json : refused)
    EXPECT_FALSE(RevokedMemberCredentials::from_payload(*record::from_json(json), {})) << json;
  // The count covers the full unsigned 64-bit range, the outcome may use its object form, and
  // extra keys are ignored. A large count beside an empty list is accepted: the two are not
  // compared.
  EXPECT_TRUE(RevokedMemberCredentials::from_payload(
      *record::from_json(
          R"({"api_keys_revoked":18446744073709551615,"api_key_ids":[],"member_row":{"unlinked":null},"x":1})"),
      {}));
}

TEST(Tenants, ATenantWithProjectsRefusesDeletion) {
  EXPECT_EQ(tenant_has_projects(A).message(),
            "conflict: tenant 0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d still has projects; delete "
            "them first");
  // A description that was not given becomes an empty string in the silo, not null.
  EXPECT_EQ(record::to_json(NewSilo{.name = "s"}.silo(A, B, {}).description), R"("")");
  auto tenant = record::from_json<Tenant>(
      R"({"id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d","silo_id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d",)"
      R"("name":"t","description":"","created_at":"2026-01-01T00:00:00Z"})");
  ASSERT_TRUE(tenant);
  // The storage ids were absent from the input, yet the output names them with null.
  EXPECT_TRUE(record::to_json(*tenant).ends_with(
      R"("storage_workspace_id":null,"storage_cluster_id":null})"));
}

TEST(SshKeys, IdsDependOnTheOwnerAndTheExactKeyText) {
  // The expected ids were computed with Python's hashlib: SHA-1 over the namespace's bytes and
  // the name, with the version and variant bits set as RFC 4122 gives them.
  const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOfs alice@host";
  // The same id and key under a user and under a tenant give different results. Key text is not
  // normalized: a second space or another comment is enough to change the id.
  const std::pair<Uuid, std::string> cases[] = {
      {derive_ssh_key_id(SshKeyScope::User{A}, key), "934e5e76-584f-57bd-a79e-1b193c519bf5"},
      {derive_ssh_key_id(SshKeyScope::Tenant{A}, key), "fa3243ab-a51e-5fcf-8a56-75f4584d1f42"},
      {derive_ssh_key_id(SshKeyScope::User{A},
                         "ssh-ed25519  AAAAC3NzaC1lZDI1NTE5AAAAIOfs alice@host"),
       "568d5094-c7ac-5d23-a58f-c227a2a817af"},
      {derive_ssh_key_id(SshKeyScope::User{A}, "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOfs bob@host"),
       "36d8d826-aab9-5b75-8fb6-4246fcf4da90"},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(id.to_string(), expected);

  // The same, computed now by Python's hashlib over names given as hex.
  const std::string program = R"(
import hashlib, sys, uuid
space = uuid.UUID("6a4f9e12-7d3b-4e55-9021-4d821f6ca109").bytes
for line in sys.stdin.read().split():
    digest = bytearray(hashlib.sha1(space + bytes.fromhex(line)).digest()[:16])
    digest[6] = (digest[6] & 0x0F) | 0x50
    digest[8] = (digest[8] & 0x3F) | 0x80
    print(uuid.UUID(bytes=bytes(digest)))
)";
  std::string names, expected;
  // Covers the inputs most likely to differ between two implementations: a tab, a character
  // outside ASCII, and an empty key.
  for (const auto& [scope, text] : {std::pair<SshKeyScope, std::string>{SshKeyScope::User{B}, key},
                                    {SshKeyScope::Tenant{B}, "ssh-rsa AAAA\tcomment ü"},
                                    {SshKeyScope::User{A}, ""}}) {
    const auto owner = scope.is<SshKeyScope::User>()
                           ? scope.get_if<SshKeyScope::User>()->user_id
                           : scope.get_if<SshKeyScope::Tenant>()->tenant_id;
    std::string name = scope.is<SshKeyScope::User>() ? "user:" : "tenant:";
    // The owner goes in as its 16 raw bytes, not as hyphenated text. With an empty key a user's
    // name is thus 5 + 16 + 1 = 22 bytes.
    name.append(reinterpret_cast<const char*>(owner.bytes.data()), owner.bytes.size());
    name += ":" + text;
    // Hex lets raw bytes and tabs pass through a script that splits its input on white space. The
    // unsigned type keeps bytes from 0x80 up at two digits instead of a negative number.
    for (unsigned char c : name) names += fmt::format("{:02x}", c);
    names += "\n";
    expected += derive_ssh_key_id(scope, text).to_string() + "\n";
  }
  auto run =
      run_process({.argv = {"/usr/bin/python3", "-c", program}, .input = names, .timeout = 60s});
  // The first half guards the second, as a process that failed to start has no status. The message
  // follows the same split: stderr if it ran, the error if it did not.
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  // One id per line in input order, so a single comparison covers all three and the final line
  // break.
  EXPECT_EQ(run->out, expected);
  EXPECT_NE(derive_ssh_key_id(SshKeyScope::User{B}, key), cases[0].first);

  auto scope = record::from_json<SshKeyScope>(
      R"({"kind":"user","user_id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"})");
  ASSERT_TRUE(scope);
  // A scope read from JSON must lead to the same id as one built in code.
  EXPECT_EQ(derive_ssh_key_id(*scope, key), cases[0].first);
  // The body also brings an id and a fingerprint. Both are ignored, so even an id that is no UUID
  // does not cause a refusal, and neither is written back.
  auto body = record::from_json<NewSshKey>(
      R"({"name":"k","public_key":"ssh-ed25519 A","fingerprint":"SHA256:x","id":"nope"})");
  ASSERT_TRUE(body);
  EXPECT_EQ(record::to_json(*body),
            R"({"name":"k","description":null,"public_key":"ssh-ed25519 A"})");
}

}  // namespace
}  // namespace corvel::store
