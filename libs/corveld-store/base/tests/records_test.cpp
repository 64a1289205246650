// The leaf records: their readers where the forms are picky, and their debug forms.
#include <gtest/gtest.h>

#include "corvel-args/value.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/base/control_plane_policy.hpp"
#include "corveld-store/base/dns_provider.hpp"
#include "corveld-store/base/key_records.hpp"
#include "corveld-store/base/managed_identity.hpp"
#include "corveld-store/base/sandbox_node.hpp"
#include "corveld-store/base/settings_values.hpp"

namespace corvel::store {
namespace {

// Parses the text to a generic value first, then converts that to MetricsBackend, and folds both
// outcomes into one string: the wire name on success, the error message on failure. One table can
// therefore hold good and bad input side by side. The text must be well-formed JSON, because the
// outer value() is taken without a check.
std::string read_as_backend(std::string_view json) {
  // As a value of a document already read, in which the forms of a value are told apart.
  auto backend = record::from_value<MetricsBackend>(record::from_json(json).value());
  return backend ? std::string(record::wire_name(*backend)) : backend.error().message();
}

// A backend is read from its bare name or from an object with exactly one key whose value is null.
// Names are matched exactly, so a capital letter or a leading space makes an unknown variant. An
// empty object and one with two keys are both refused for the key count, even when the keys
// themselves are unknown.
TEST(Records, MetricsBackendReadsAStringOrAOneKeyObject) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("clickhouse")", "clickhouse"},
      {R"({"memory": null})", "memory"},
      {R"("Clickhouse")", "unknown variant `Clickhouse`, expected `memory` or `clickhouse`"},
      {R"(" memory")", "unknown variant ` memory`"},
      {R"({"memory": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"memory": {}})", "invalid type: map, expected unit"},
      {R"({"memory": []})", "expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"memory": null, "clickhouse": null})", "expected map with a single key"},
      {R"({"x": 1, "y": 2})", "expected map with a single key"},
      {"0", "invalid type: integer `0`, expected string or map"},
      {"true", "expected string or map"},
  };
  // The match is by substring, so a row may pin just the telling part of a message, as the row for
  // an empty array does with "expected unit".
  for (const auto& [json, expected] : cases)
    EXPECT_TRUE(read_as_backend(json).contains(expected)) << json << ": " << read_as_backend(json);
  // Writing uses the plain string form, although the object form is read as well.
  EXPECT_EQ(record::to_json(MetricsBackend::Clickhouse), R"("clickhouse")");
}

// Pins the text of configuration errors, and that a reader given the wrong kind of JSON names the
// struct it expected, while one given an incomplete object names the absent field.
TEST(Records, ConfigErrorsAndExpectations) {
  EXPECT_EQ(ConfigError{ConfigError::UnknownKey{"x.y"}}.to_string(), "unknown config key: x.y");
  // The outer parentheses are needed: braces do not shield commas from the preprocessor, which
  // would otherwise split this expression into extra macro arguments.
  EXPECT_EQ((ConfigError{ConfigError::InvalidValue{"sweeper.interval_secs", "R"}}.to_string()),
            "invalid value for sweeper.interval_secs: R");

  // Each row reads and fails while the table is being built, so every input here has to be one its
  // reader refuses; error() is taken without a check.
  const std::pair<std::string, std::string> expectations[] = {
      {record::from_json<UnderlayCapability>("1").error().message(), "struct UnderlayCapability"},
      {record::from_json<ControlPlanePolicy>("[]").error().message(), "struct ControlPlanePolicy"},
      {record::from_json<AcmeAccountRecord>(R"({"directory_url": "u", "credentials_json": "c",
          "created_at": "2026-01-01T00:00:00Z"})")
           .error()
           .message(),
       "missing field `contact`"},
      {record::from_json<ControlPlanePolicy>(R"({"fault_tolerance": "none"})").error().message(),
       "missing field `updated_at`"},
      {record::from_json<SystemKey>(R"("identity_hmac")").error().message(),
       "unknown variant `identity_hmac`"},
  };
  for (const auto& [message, expected] : expectations)
    EXPECT_TRUE(message.contains(expected)) << message;
}

// A tolerance is recognized only in lower case with a hyphen. Other text still yields a policy,
// with the field set to Unknown, so an unfamiliar value does not make the whole record unreadable.
TEST(Records, ToleranceTextsAreExact) {
  const std::pair<std::string, FaultTolerance> cases[] = {
      {"none", FaultTolerance::None},        {"one-node", FaultTolerance::OneNode},
      {"two-node", FaultTolerance::TwoNode}, {"one_node", FaultTolerance::Unknown},
      {"One-Node", FaultTolerance::Unknown},
  };
  for (const auto& [text, tolerance] : cases) {
    // The text is spliced into the JSON unescaped, so a row may not contain quotes or backslashes.
    auto policy = record::from_json<ControlPlanePolicy>(
        R"({"fault_tolerance": ")" + text + R"(", "updated_at": "2026-12-28T10:00:00Z"})");
    EXPECT_EQ(policy.value().fault_tolerance, tolerance) << text;
  }
}

// The debug form hides secret fields while the JSON form writes them in full. A field added to
// these records that holds a secret needs the same treatment in its debug form.
TEST(Records, SecretsStayOutOfDebugForms) {
  const auto key = DnsProviderSecret::create("  tok3n  ").value();
  // The key is kept exactly as given, with its surrounding spaces. Blank text is refused, yet
  // nothing is trimmed from text that is accepted.
  EXPECT_EQ(key.key.expose(), "  tok3n  ");
  for (auto empty : {"", " \t "})
    EXPECT_EQ(DnsProviderSecret::create(empty).error().message(), "DNS provider API key is empty");

  // The two times differ by a second so that a mix-up between created_at and updated_at would show
  // in the metadata below.
  const DnsProviderCredential credential{.reference = "dns01",
                                         .provider = DnsProviderKind::Cloudflare,
                                         .api_key = key,
                                         .created_at = Time::from_unix(1),
                                         .updated_at = Time::from_unix(2)};
  const auto debug = record::to_debug(credential);
  EXPECT_TRUE(debug.starts_with("DnsProviderCredential { reference: \"dns01\"")) << debug;
  EXPECT_TRUE(debug.contains("api_key: DnsProviderSecret([REDACTED])")) << debug;
  EXPECT_FALSE(debug.contains("tok3n"));
  // JSON carries the real key, so this output must not be used where the debug form is meant.
  // metadata() is the view that leaves api_key out altogether.
  EXPECT_TRUE(record::to_json(credential).contains(R"("api_key":"  tok3n  ")"));
  EXPECT_EQ(record::to_json(credential.metadata()),
            R"({"reference":"dns01","provider":"cloudflare","created_at":"1970-01-01T00:00:01Z",)"
            R"("updated_at":"1970-01-01T00:00:02Z"})");

  const AcmeAccountRecord account{.credentials_json = R"({"key": "PRIVATE"})"};
  const ChannelSigningKeyRecord signing{.public_key = "PUBLIC", .secret_key = "SECRETBOX"};
  // Only the secret half of a signing key is hidden in debug output; the public half stays
  // readable, which the checks below tell apart by their marker words.
  EXPECT_FALSE(record::to_debug(account).contains("PRIVATE"));
  EXPECT_FALSE(record::to_debug(signing).contains("SECRETBOX"));
  EXPECT_TRUE(record::to_debug(signing).contains("PUBLIC"));
  EXPECT_TRUE(record::to_json(signing).contains("SECRETBOX"));
}

// The rules apply in order: length, then the character set, then the placing of slashes and "..".
// Each refusal has its own full message, so a row also shows which rule spoke first.
TEST(Records, CredentialReferences) {
  const std::string length = "credential reference must be 1..=64 characters";
  // The argument is the reference as the message displays it, already quoted and escaped, so a
  // quote or a newline in the input appears as a backslash sequence.
  const auto characters = [](std::string_view shown) {
    return fmt::format("credential reference {} contains characters outside [a-z0-9_-./]", shown);
  };
  const auto slashes = [](std::string_view shown) {
    return fmt::format(
        "credential reference {} must not begin or end with '/', double a '/', or contain a '..' "
        "segment",
        shown);
  };
  // Two dots are refused only as a whole segment: "a..b" passes, while "../a", "a/../b" and "a/.."
  // do not. A single dot is allowed as a segment. The row of 64 letters plus "é" breaks both the
  // length and the character rule, and the length is what gets reported.
  const std::pair<std::string, std::string> cases[] = {
      {"dns01", ""},
      {"prod/gandi", ""},
      {"a.b-c_d/e", ""},
      {std::string(64, 'a'), ""},
      {"a..b", ""},
      {"a/./b", ""},
      {".", ""},
      {"", length},
      {std::string(65, 'a'), length},
      {"Prod", characters("\"Prod\"")},
      {"a b", characters("\"a b\"")},
      {"café", characters("\"café\"")},
      {std::string(64, 'a') + "é", length},
      {"a\"\n", characters(R"("a\"\n")")},
      {"/a", slashes("\"/a\"")},
      {"a/", slashes("\"a/\"")},
      {"a//b", slashes("\"a//b\"")},
      {"../a", slashes("\"../a\"")},
      {"a/../b", slashes("\"a/../b\"")},
      {"a/..", slashes("\"a/..\"")},
  };
  for (const auto& [reference, expected] : cases) {
    // An accepted reference is compared as an empty message, which is why the good rows expect "".
    auto checked = validate_dns_provider_credential_ref(reference);
    EXPECT_EQ(checked ? "" : checked.error().message(), expected) << reference;
  }

  // Vendors are matched whole, with no trimming or case folding: "centos" is not known although
  // "centos-stream" is.
  for (auto vendor : {"ubuntu", "centos-stream", "talos", "alma"})
    EXPECT_TRUE(is_known_nocloud_vendor(vendor));
  for (auto vendor : {"Ubuntu", " ubuntu", "centos", ""})
    EXPECT_FALSE(is_known_nocloud_vendor(vendor));
  EXPECT_EQ(record::to_json(CloudinitDatasource::Nocloud), R"("nocloud")");
  // An unfamiliar data source reads as Unknown instead of failing.
  EXPECT_EQ(record::from_json<CloudinitDatasource>(R"("configdrive")").value(),
            CloudinitDatasource::Unknown);
  // Command-line choices come from the record description of the enum, so its wire names and help
  // texts reach the user through this path.
  const auto choices = args::member_choices(*record_type_of(DnsProviderKind{}));
  // An ASSERT, because the lines below index the choices and must not run past a shorter list.
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].name, "gandi-livedns");
  EXPECT_EQ(choices[0].help, "Gandi LiveDNS. The only implemented provider");
  // Name and help are joined so that one comparison also proves both help texts empty: any help
  // would appear next to its name.
  EXPECT_EQ(choices[1].name + choices[1].help + "," + choices[2].name + choices[2].help,
            "cloudflare,unknown");
  // Formatting gives the wire name; declared_name gives the enumerator as spelled in the code.
  EXPECT_EQ(fmt::format("{}", DnsProviderKind::GandiLivedns), "gandi-livedns");
  EXPECT_EQ(record::declared_name(DnsProviderKind::GandiLivedns), "GandiLivedns");
}

TEST(Records, ManagedIdentityEntries) {
  // The ids are given without hyphens, in braces and in upper case to show that parsing accepts
  // these forms, while the entries come out in lower case with hyphens.
  const ManagedIdentity identity{
      .instance_id = *Uuid::parse("6F1C2A3B4D5E4F608A7B9C0D1E2F3A4B"),
      .tenant_id = *Uuid::parse("{00000000-0000-4000-8000-0000000000FF}"),
      .project_id = *Uuid::parse("11111111-2222-4333-8444-555555555555"),
      .identity_hmac = ""};
  const auto entries = as_internal_metadata(identity);
  const std::pair<std::string, std::string> expected[] = {
      {"corveld:instance_id", "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"},
      {"corveld:tenant_id", "00000000-0000-4000-8000-0000000000ff"},
      {"corveld:project_id", "11111111-2222-4333-8444-555555555555"},
      {"corveld:identity_hmac", ""},
  };
  // The comparison goes element by element, so the order and the number of entries are part of
  // what is checked, not just the pairs.
  EXPECT_TRUE(std::ranges::equal(entries, expected));
}

// Both limits are inclusive. The override's own check skips unset fields and stops at the first
// bad one.
TEST(Records, SandboxOverride) {
  using Check = std::optional<std::pair<std::string_view, std::string>>;
  const std::string range = "must be 1 to 50", fraction = "must be a fraction from 0.0 to 1.0";
  for (uint64_t good : {uint64_t{1}, uint64_t{50}})
    EXPECT_EQ(check_max_per_node(good), std::nullopt);
  for (uint64_t bad : {uint64_t{0}, uint64_t{51}, UINT64_MAX})
    EXPECT_EQ(check_max_per_node(bad), range);
  // Negative zero compares equal to zero, so it counts as in range.
  for (float good : {0.0f, -0.0f, 1.0f, 0.25f})
    EXPECT_EQ(check_reservoir_percent(good), std::nullopt);
  // nextafter gives the smallest float above 1.0, the tightest value that must fail. NaN is listed
  // because comparisons with it are false, so a test for "below 0 or above 1" alone would let it
  // through.
  for (float bad : {std::nextafter(1.0f, 2.0f), -0.1f, NAN, INFINITY, -INFINITY})
    EXPECT_EQ(check_reservoir_percent(bad), fraction) << bad;

  // Both fields are bad here, and only max_per_node is reported; the next check mends it to 5 and
  // reservoir_percent is then named.
  EXPECT_EQ((CnSandboxOverride{.max_per_node = 0, .reservoir_percent = 2.0f}.check()),
            (Check{{"max_per_node", range}}));
  EXPECT_EQ((CnSandboxOverride{.max_per_node = 5, .reservoir_percent = 2.0f}.check()),
            (Check{{"reservoir_percent", fraction}}));
  EXPECT_EQ((CnSandboxOverride{.enabled = false}.check()), std::nullopt);
  EXPECT_EQ(CnSandboxOverride{}.check(), std::nullopt);

  // Unset fields are left out of the JSON, whereas an explicit false is written. On reading, null
  // means the same as absent.
  EXPECT_EQ(record::to_json(CnSandboxOverride{}), "{}");
  EXPECT_EQ(record::to_json(CnSandboxOverride{.enabled = false}), R"({"enabled":false})");
  EXPECT_EQ(record::from_json<CnSandboxOverride>(R"({"max_per_node": null})").value(),
            CnSandboxOverride{});
  EXPECT_TRUE(record::from_json<CnSandboxOverride>("1").error().message().contains(
      "struct CnSandboxOverride"));

  const CnSandboxOverride share{.reservoir_percent = 0.8f};
  // The float 0.8f is not exactly 0.8, and widening it to a double exposes the difference in the
  // written digits. Narrowing it again on reading gives back the same float, so the round trip is
  // exact.
  EXPECT_EQ(record::to_value(share)["reservoir_percent"].to_string(), "0.800000011920929");
  EXPECT_EQ(record::from_json<CnSandboxOverride>(record::to_json(share)).value(), share);
}

}  // namespace
}  // namespace corvel::store
