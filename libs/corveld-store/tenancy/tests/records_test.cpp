// The tenancy records' forms: what each reader says it expected, the read defaults, the debug
// forms that mask credentials, and the command-line values of the enumerations.
#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/tenancy/billing_catalog.hpp"
#include "corveld-store/tenancy/billing_connection.hpp"
#include "corveld-store/tenancy/record_types.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/ssh_key.hpp"
#include "corveld-store/tenancy/tenant.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store {
namespace {

// Checks the text forms of the tenancy records: JSON read errors, defaults for absent keys, debug
// output that masks credentials, and command-line names of enumerations. The first test finds
// types by name in the list of record types and rereads JSON through the entry found, so a name
// not on that list throws and fails the test. The later ones use the typed readers and writers
// directly, often reading and writing back so that filled-in values become visible. JSON, debug
// and command-line forms are separate contracts: a secret hidden in one is kept in another, and an
// enumeration can be spelled differently in each.
const RecordType& listed_type(std::string_view name) {
  for (const auto& type : tenancy_record_types())
    if (type.name == name) return type;
  throw std::out_of_range(std::string(name));
}

TEST(TenancyRecords, EachReaderNamesWhatItExpected) {
  // Each name serves twice: as the key for the lookup and as the struct name expected in the
  // message. Renaming a record therefore changes its error text as well.
  const std::string_view structs[] = {"NewSilo",
                                      "TenantStanding",
                                      "UserView",
                                      "ApiKey",
                                      "ApiKeyView",
                                      "SshKey",
                                      "NewSshKey",
                                      "BillingBinding",
                                      "CheckoutClaim",
                                      "User",
                                      "SiloImageSettings",
                                      "FreeFormLimits",
                                      "SiloRateCard",
                                      "SiloSignupPolicy",
                                      "BillingConnectionTest",
                                      "BillingConnection",
                                      "BillingCatalogManifest",
                                      "BillingCatalogProductFamilyManifest",
                                      "BillingCatalogMetricManifest",
                                      "BillingCatalogProductManifest",
                                      "BillingCatalogPlanManifest",
                                      "BillingCatalogSubscriptionDefaults",
                                      "SignupInvite",
                                      "SignupRequest",
                                      "SignupSession",
                                      "TrialPolicy",
                                      "TenantOnboardingProfile",
                                      "SolvedChallenge",
                                      "BillingCatalogPriceManifest",
                                      "BillingCatalogBinding",
                                      "BillingCatalogResourceBinding",
                                      "BillingCatalogMetricBinding",
                                      "BillingCatalogPlanBinding",
                                      "BillingCatalogSyncAttempt",
                                      "BillingCatalogState",
                                      "BillingProviderStateReset",
                                      "BillingCredential",
                                      "Tenant",
                                      "NewTenant",
                                      "NewSiloTenantUser",
                                      "TenantUpdate",
                                      "SiloUpdate",
                                      "Silo",
                                      "TenantUnlink",
                                      "Federation",
                                      "IdpConfig",
                                      "IdpConfigView",
                                      "SiloIssuerBinding",
                                      "Project",
                                      "NewProject",
                                      "TenantInvitation"};
  // A successful read gives "read", so input that is accepted by mistake shows up as a mismatch
  // instead of a failed access to the error.
  auto expectation = [](std::string_view name, std::string_view json) {
    auto read = listed_type(name).reread(json);
    return read ? std::string("read") : read.error().message();
  };
  // The bare integer is one character long and fits none of these structs, which is why the whole
  // message can be compared, position included.
  for (auto name : structs)
    EXPECT_EQ(
        expectation(name, "1"),
        fmt::format("invalid type: integer `1`, expected struct {} at line 1 column 1", name));
  // These enumerations keep a tag and its content under separate keys, and their readers say so
  // when given something else.
  for (auto name : {"StandingActor", "InviteIssuer", "SignupCompletionState"})
    EXPECT_TRUE(
        expectation(name, "1").contains(fmt::format("expected adjacently tagged enum {}", name)))
        << expectation(name, "1");

  // InviteIssuer and SignupCompletionState pick the variant by the tag first, then refuse content
  // of the wrong shape under that variant's name. SshKeyScope holds its fields beside the tag, so
  // a missing tenant_id is reported as a missing field. Its array form takes the tag as first
  // element and needs the fields after it. An unrecognized scope such as `silo` is refused, not
  // mapped to an unknown value.
  const std::pair<std::string, std::string> variants[] = {
      {expectation("InviteIssuer", R"({"kind":"tenant","id":1})"),
       "expected struct variant InviteIssuer::Tenant"},
      {expectation("SignupCompletionState", R"({"kind":"provisioning","ids":"x"})"),
       "expected struct variant SignupCompletionState::Provisioning"},
      {expectation("SignupCompletionState", R"({"kind":"provisioned","ids":"x"})"),
       "expected struct variant SignupCompletionState::Provisioned"},
      {expectation("SshKeyScope", R"({"kind":"tenant"})"), "missing field `tenant_id`"},
      {expectation("SshKeyScope", R"(["tenant"])"), "expected struct variant SshKeyScope::Tenant"},
      {expectation("SshKeyScope", R"(["user"])"), "expected struct variant SshKeyScope::User"},
      {expectation("SshKeyScope", R"({"kind":"silo","silo_id":"x"})"), "unknown variant `silo`"},
  };
  // Only a part of the message is compared, because the rows leave out the text around it.
  for (const auto& [message, expected] : variants)
    EXPECT_TRUE(message.contains(expected)) << message;
}

// Successful rows read a record and write it again, which makes the values supplied for absent
// keys visible. Dereferencing the result assumes the read worked; rows that expect a refusal take
// the error instead.
TEST(TenancyRecords, AbsentKeysReadAsTheClosingDefaults) {
  // Defaults apply key by key, also inside nested records: a trial with only window_secs set to 5
  // keeps its retention of 1209600 seconds, which is 14 days. An empty distribution list is a
  // value and stays empty. Several enumerations accept names they don't know and write them back
  // as "unknown", dropping the content that came with them, so the original name is lost on a
  // round trip. ApiKeyScope and TenantRole refuse unknown names instead, since the last two rows
  // expect errors.
  const std::pair<std::string, std::string> cases[] = {
      {record::to_json(*record::from_json<SiloSignupPolicy>(R"({"enabled":false})")),
       R"({"enabled":false,"invite_required":true,"admission":"payment","tos_version":null,)"
       R"("generation":0,"challenge":"proof-of-work","referrals_enabled":false,)"
       R"("referral_max_redemptions":0,"trial":{"window_secs":604800,"retention_secs":1209600}})"},
      {record::from_json<SiloSignupPolicy>("{}").error().message(),
       "missing field `enabled` at line 1 column 2"},
      {record::to_json(*record::from_json<SiloSignupPolicy>(
           R"({"enabled":true,"challenge":"captcha-9","admission":"vouched","trial":{"window_secs":5}})")),
       R"({"enabled":true,"invite_required":true,"admission":"unknown","tos_version":null,)"
       R"("generation":0,"challenge":"unknown","referrals_enabled":false,)"
       R"("referral_max_redemptions":0,"trial":{"window_secs":5,"retention_secs":1209600}})"},
      {record::to_json(*record::from_json<SiloImageSettings>("{}")),
       R"({"nocloud_distributions":["ubuntu","debian","rocky","alma"],)"
       R"("nocloud_allow_unsupported":false,)"
       R"("nocloud_build_placement":{"mode":"tagged","tag":"image-build"}})"},
      {record::to_json(*record::from_json<SiloImageSettings>(R"({"nocloud_distributions":[]})")),
       R"({"nocloud_distributions":[],"nocloud_allow_unsupported":false,)"
       R"("nocloud_build_placement":{"mode":"tagged","tag":"image-build"}})"},
      {record::to_json(*record::from_json<BillingCatalogPlanBinding>(
           R"({"external_id":"p","version":-3,"version_id":"v"})")),
       R"({"key":"","external_id":"p","version":-3,"version_id":"v","subscription_defaults":null})"},
      {record::to_json(record::from_json<BillingTestStatus>(R"("quota-exceeded")").value()),
       R"("unknown")"},
      {record::to_json(*record::from_json<BillingCatalogMetricManifest>(
           R"({"key":"k","dimension":"gpu_hours","name":"n","event_code":"e","extra":1})")),
       R"({"key":"k","dimension":"unknown","name":"n","description":null,"event_code":"e"})"},
      {record::from_json<BillingCatalogPriceManifest>(R"({"product":"p","rate":0.5})")
           .error()
           .message(),
       "invalid type: floating point `0.5`, expected a string"},
      {record::to_json(*record::from_json<SignupSession>(
           R"({"id":"00000000-0000-0000-0000-000000000001","silo_id":"00000000-0000-0000-0000-000000000002",)"
           R"("email":"a@b","token_hash":"t","created_at":"2026-01-01T00:00:00Z",)"
           R"("expires_at":"2026-01-02T00:00:00Z","completion":{"kind":"handed_off","ids":{"x":1}}})")),
       R"({"id":"00000000-0000-0000-0000-000000000001","silo_id":"00000000-0000-0000-0000-000000000002",)"
       R"("invite_id":null,"referred_by":null,"email":"a@b","tos_version":null,"token_hash":"t",)"
       R"("created_at":"2026-01-01T00:00:00Z","expires_at":"2026-01-02T00:00:00Z",)"
       R"("completion":{"kind":"unknown"}})"},
      {record::to_json(*record::from_json<InviteIssuer>(
           R"({"kind":"tenant","id":{"tenant_id":"00000000-0000-0000-0000-000000000001","user_id":"00000000-0000-0000-0000-000000000002"}})")),
       R"({"kind":"tenant","id":{"tenant_id":"00000000-0000-0000-0000-000000000001",)"
       R"("user_id":"00000000-0000-0000-0000-000000000002"}})"},
      {record::to_json(*record::from_json<InviteIssuer>(R"({"kind":"partner","id":7})")),
       R"({"kind":"unknown"})"},
      {record::to_json(*record::from_json<UserView>(
           R"({"id":"00000000-0000-0000-0000-000000000001","username":"u","is_root":false,)"
           R"("created_at":"2026-01-01T00:00:00Z"})")),
       R"({"id":"00000000-0000-0000-0000-000000000001","username":"u","is_root":false,)"
       R"("created_at":"2026-01-01T00:00:00Z","capabilities":[],"tenant_id":null})"},
      {record::from_json<ApiKeyScope>(R"("read-only")").error().message(),
       "unknown variant `read-only`"},
      {record::from_json<TenantRole>(R"("billing-viewer")").error().message(),
       "unknown variant `billing-viewer`"},
  };
  // Comparing the start is enough for the refusals, whose rows may leave out the position at the
  // end. It also means that text after the expected part of a JSON row would go unnoticed.
  for (const auto& [got, expected] : cases) EXPECT_TRUE(got.starts_with(expected)) << got;
}

TEST(TenancyRecords, MemberRowOutcomeReadsAStringOrAOneKeyObjectOfNull) {
  auto read = [](std::string_view json) {
    // The text is parsed to a generic value first and converted second. The inputs must therefore
    // be valid JSON, and the messages compared come from the conversion.
    auto outcome = record::from_value<MemberRowOutcome>(record::from_json(json).value());
    return outcome ? std::string(record::wire_name(*outcome)) : outcome.error().message();
  };
  // The outcome may be a plain string or an object whose single key is the name and whose value is
  // null. No key, two keys or a value other than null is refused, and names are case-sensitive.
  const std::pair<std::string, std::string> cases[] = {
      {R"("unlinked")", "unlinked"},
      {R"({"unlinked":null})", "unlinked"},
      {R"({"unlinked":1})", "invalid type: integer `1`, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"unlinked":null,"missing":null})", "expected map with a single key"},
      {R"("Unlinked")",
       "unknown variant `Unlinked`, expected one of `unlinked`, `no_tenant`, `other_tenant`, "
       "`missing`"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "expected string or map"},
  };
  // The message is searched and not compared whole, so a row may quote only the part that matters.
  for (const auto& [json, expected] : cases)
    EXPECT_TRUE(read(json).contains(expected)) << read(json);
}

TEST(TenancyRecords, DebugFormsNeverShowACredential) {
  // The quote inside the key is there for the JSON check further down, which must escape it.
  const auto key = BillingSecret::create("sk_live_abc\"123").value();
  EXPECT_EQ(record::to_debug(BillingCredential{key}),
            "BillingCredential { api_key: BillingSecret([REDACTED]) }");
  // Two different secrets must print the same, so that the debug form gives away neither content
  // nor length.
  EXPECT_EQ(record::to_debug(BillingCredential{BillingSecret::create(" other ").value()}),
            record::to_debug(BillingCredential{key}));

  // The endpoint contains quotes to exercise escaping, and the backend is left at its default. One
  // timestamp has a fraction: 250,000,000 ns must print as .250, while whole seconds print no
  // fraction.
  BillingConnection connection{.endpoint = "https://billing.example/\"v1\"",
                               .enabled = true,
                               .configuration_generation = 3,
                               .created_at = Time::from_unix(1'767'225'600),
                               .updated_at = Time::from_unix(1'767'225'600, 250'000'000),
                               .credential_updated_at = Time::from_unix(1'767'225'600)};
  // An absent test prints as None, and enumerations print their C++ member name instead of the
  // JSON name.
  const std::string never_probed =
      R"(BillingConnection { backend: Meteroid, endpoint: "https://billing.example/\"v1\"", )"
      "enabled: true, configuration_generation: 3, created_at: 2026-01-01T00:00:00Z, updated_at: "
      "2026-01-01T00:00:00.250Z, credential_updated_at: 2026-01-01T00:00:00Z, last_test: None }";
  EXPECT_EQ(record::to_debug(connection), never_probed);

  // With a test recorded, the same field must print as Some(...) around the nested record.
  connection.last_test = BillingConnectionTest{.status = BillingTestStatus::Succeeded,
                                               .tested_at = Time::from_unix(1'767'225'601),
                                               .latency_millis = 42,
                                               .configuration_generation = 3};
  // Wraps the connection together with its credential, to show that masking still holds when the
  // secret sits two records deep.
  const auto resolved = record::to_debug(ResolvedBillingConnection{connection, {key}});
  EXPECT_TRUE(resolved.starts_with("ResolvedBillingConnection { connection: BillingConnection { "));
  EXPECT_TRUE(resolved.contains(
      "last_test: Some(BillingConnectionTest { status: Succeeded, tested_at: "
      "2026-01-01T00:00:01Z, latency_millis: 42, configuration_generation: 3 }) }, credential: "
      "BillingCredential { api_key: BillingSecret([REDACTED]) } }"))
      << resolved;
  // The pretty form is checked separately, so that masking in the one-line form is not taken as
  // proof for both. The prefix "sk_" is enough to notice a leaked key.
  EXPECT_FALSE(
      record::to_debug_pretty(ResolvedBillingConnection{connection, {key}}).contains("sk_"));
  // Nested lines are indented by four spaces and end in a comma.
  EXPECT_TRUE(record::to_debug_pretty(BillingCredential{key})
                  .contains("    api_key: BillingSecret([REDACTED]),\n"));

  // The JSON form keeps what the debug form masks.
  EXPECT_EQ(record::to_json(BillingCredential{key}), R"({"api_key":"sk_live_abc\"123"})");
  // The next four records each carry a credential in a different field, with a fragment that is
  // easy to search for. Fields not named keep their defaults, as they don't matter here.
  User user{.username = "u", .password_hash = "$argon2id$v=19$secret"};
  ApiKey api_key{.lookup_id = "ck_1", .secret_hash = "hash-of-secret"};
  IdpConfig idp{.issuer_url = "https://idp", .client_id = "c", .client_secret = "s3cr3t"};
  NewSiloTenantUser new_user{.username = "u", .password = "hunter2"};
  // The first entry spells out the pair type, which the braced entries after it take over. Each
  // pair holds the debug text and a fragment that must not occur in it.
  for (const auto& [debug, secret] : {std::pair{record::to_debug(user), "argon2id"},
                                      {record::to_debug(api_key), "hash-of-secret"},
                                      {record::to_debug(idp), "s3cr3t"},
                                      {record::to_debug(new_user), "hunter2"}})
    EXPECT_FALSE(debug.contains(secret)) << debug;
  // Masking belongs to the debug form alone. The JSON of a new user still carries the password, so
  // it must not be used as log output.
  EXPECT_TRUE(record::to_json(new_user).contains("hunter2"));

  // Spaces and tabs alone count as empty, just like the empty string.
  EXPECT_EQ(BillingSecret::create(" \t ").error().message(), "billing API key is empty");
  EXPECT_EQ(BillingSecret::create("").error().message(), "billing API key is empty");
  // Blank space matters only for the emptiness test. A key with other characters is stored as
  // given, with its outer spaces.
  EXPECT_EQ(record::to_json(BillingSecret::create(" k ").value()), R"(" k ")");
}

// Collects the command-line name and help of each member, in the order members_of() yields them.
// The tests below index into this list, so reordering or inserting members shifts their positions.
template <class E>
std::vector<std::pair<std::string, std::string>> possible_values() {
  std::vector<std::pair<std::string, std::string>> values;
  for (auto value : record::members_of<E>())
    values.emplace_back(record::cli_name(value), record::cli_help(value));
  return values;
}

TEST(TenancyRecords, CommandLineValuesAndTheirHelp) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  // The command line spells roles with hyphens. The JSON reader refuses "billing-viewer", as the
  // test of read defaults shows.
  EXPECT_EQ(possible_values<TenantRole>(),
            (Values{{"admin", "Everything, including members and billing"},
                    {"member", "Create and manage the tenant's resources"},
                    {"viewer", "Read everything, change nothing"},
                    {"billing-viewer", "Read billing. Carries no resource access by itself"},
                    {"billing-manager",
                     "Read and change billing. Carries no resource access by itself"}}));
  // The names are compared as a complete list, while help texts are checked only for chosen
  // scopes.
  const auto scopes = possible_values<ApiKeyScope>();
  std::vector<std::string> names;
  for (const auto& [name, help] : scopes) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"full", "read-only", "tenant-write", "audit-only", "agent",
                                      "booter", "kesh-enroll", "dnsedge", "certs"}));
  // This index and the ones below rely on the order just compared: 3 is audit-only, 4 agent, 5
  // booter and 8 certs.
  EXPECT_EQ(scopes[4].second,
            "Provisioning-agent scope: `agent_claim` and `agent_complete` only. A key with this "
            "scope cannot read tenant resources or audit events; it can only pull jobs from the "
            "queue and");
  // A member without help yields an empty string, so callers need no separate case for it.
  EXPECT_EQ(scopes[5].second, "");
  // Quotes inside a help text come through unescaped.
  EXPECT_TRUE(scopes[3].second.contains("\"who did what when\""));
  EXPECT_TRUE(scopes[8].second.ends_with("bundle reads carry private key material"));

  const auto statuses = possible_values<StandingStatus>();
  // The count makes adding or removing a status fail here, even if the last entry stays the same.
  EXPECT_EQ(statuses.size(), 9);
  // The catch-all value is listed like the others and comes last, with its own help.
  EXPECT_EQ(statuses.back(), (std::pair<std::string, std::string>{
                                 "unknown",
                                 "A state this version does not recognize. Treated as the most "
                                 "restrictive state"}));
  // Here the catch-all has no help, unlike the one for standing statuses.
  EXPECT_EQ(possible_values<AdmissionRequirement>().back(),
            (std::pair<std::string, std::string>{"unknown", ""}));
  // Positions 0 and 3 have no help while 1 does, so the empty strings must not shift the texts of
  // their neighbours.
  const auto proofs = possible_values<AdmissionProof>();
  EXPECT_EQ(proofs[0], (std::pair<std::string, std::string>{"email-verified", ""}));
  EXPECT_EQ(proofs[1].second,
            "A payment method was accepted and the subscription reached active. This is the gate "
            "in force (decision 2026-08-21)");
  EXPECT_EQ(proofs[3], (std::pair<std::string, std::string>{"manual-approval", ""}));
  // Parsing takes exactly the names that are listed. The underscore spellings yield no value
  // instead of being treated as the same name.
  EXPECT_EQ(record::from_cli_name<ApiKeyScope>("read-only"), ApiKeyScope::ReadOnly);
  EXPECT_EQ(record::from_cli_name<ApiKeyScope>("read_only"), std::nullopt);
  EXPECT_EQ(record::from_cli_name<TenantRole>("billing_viewer"), std::nullopt);
}

}  // namespace
}  // namespace corvel::store
