// The cluster settings: the written form and schema of the defaults, the reader, and the rules of
// `set`.
#include "corveld-store/control/settings.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

using Name = ConfigKey::Name;

// Dereferences the parse result at once, so the text must be valid JSON. Faults under test belong
// in the document's keys and values, not in its syntax.
record::Value json(std::string_view text) {
  return *record::from_json(text);
}

// Gives acceptance a text of its own, so one comparison covers both outcomes and a failing check
// prints the refusal.
std::string refusal_of(const Result<>& result) {
  if (result) return "accepted";
  return result.error().message();
}

TEST(Settings, DefaultsWriteEveryKeyInByteOrder) {
  const auto text = Settings::defaults().to_json();
  const auto value = json(text);
  // Adding or removing a setting changes this count and the one in the schema test, so both have
  // to be updated together.
  ASSERT_EQ(value.members().size(), 85u);
  std::string previous;
  for (const auto& [key, member] : value.members()) {
    // A strict comparison of neighbours catches a repeated key as well as one out of order.
    EXPECT_LT(previous, key);
    previous = key;
  }
  EXPECT_EQ(text, value.to_string());  // its own sorted form
  // The setting is a float, and 0.8 has no exact binary form, so widening it to double shows the
  // extra digits. 0.25 is exact and prints unchanged.
  EXPECT_NE(text.find(R"("reservoir.percent_default":0.800000011920929)"), std::string::npos);
  EXPECT_NE(text.find(R"("sandbox.reservoir_percent_default":0.25)"), std::string::npos);
  EXPECT_EQ(value["metrics.backend"], "memory");
  EXPECT_EQ(value["sandbox.default_package"], "sandbox-2g");
  EXPECT_EQ(value["placement.platform_disk_class"], "generic");
  EXPECT_EQ(value["image_pins.held"], record::Array{});
  // An unset optional list is written as null, which differs from the empty array that
  // image_pins.held starts with.
  EXPECT_TRUE(value["api.names"].is_null());
  EXPECT_TRUE(value["duzazadov.issuer_url"].is_null());
  EXPECT_EQ(value["sandbox.feature.memory"], "allowlist");
  EXPECT_EQ(value["sandbox.feature.fork"], "on");
}

TEST(Settings, SchemaHasEveryKeyWithADefaultAndNoRequiredList) {
  const auto schema = record::schema_of<Settings>(record::SchemaSettings::data_model());
  // The generator may place the type under definitions or at the root of the schema, and the test
  // accepts either layout.
  const auto& root = schema.find("definitions") && schema["definitions"].find("Settings")
                         ? schema["definitions"]["Settings"]
                         : schema;
  const auto& properties = root["properties"].members();
  EXPECT_EQ(properties.size(), 85u);
  // No key is required because the reader fills in the default for each one that is missing.
  EXPECT_FALSE(root.find("required"));
  size_t described = 0;
  for (const auto& [key, property] : properties) {
    // Counts the properties that have a description: 54 of the 85, so describing another setting
    // changes the number expected below.
    described += property.find("description") != nullptr;
    EXPECT_TRUE(property.find("default")) << key;
  }
  EXPECT_EQ(described, 54u);
  EXPECT_EQ(properties.find("placement.profiles")->operator[]("default"),
            Settings::defaults().get(Name::PlacementProfiles));
}

TEST(Settings, ReadsItsOwnFormAndDefaultsWhatIsMissing) {
  EXPECT_EQ(*Settings::read(record::Object{}), Settings::defaults());

  // Fills one field of each awkward kind, such as optionals, lists, the trait map and a gate, so
  // that a writer and reader that disagree on any of them break the round trip.
  Settings full;
  full.sandbox_rootfs_image = "0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b@2026.1";
  // The nil UUID is a set value and must not come back as unset.
  full.storage_default_s3_cluster_id = Uuid{};
  full.api_names = std::vector<std::string>{"api.example.com"};
  full.preview_domains = std::vector<std::string>{};
  full.image_pins_held = {"sandbox.rootfs_image"};
  full.placement_default_vm_traits["pool"] = TraitValue{std::string("vm")};
  full.gates.fork = SandboxGateMode::Off;
  // The reader does not apply a range to this percentage: -3 comes back as written. A stored value
  // outside the rules can therefore be loaded, and it is set that checks them.
  full.sandbox_reservoir_percent_default = -3;
  EXPECT_EQ(*Settings::read(json(full.to_json())), full);

  // Unknown keys are skipped whatever their value, and so are a known key in the wrong case and a
  // gate prefix with no gate name. The optional URL takes null, and an unrecognised disk class is
  // read as Unknown instead of failing.
  auto ignored = json(R"({"no.such_key": 1, "Sweeper.interval_secs": "x", "sandbox.feature.": 2,
                          "metrics.clickhouse_url": null, "placement.platform_disk_class": "fast"})");
  auto read = *Settings::read(ignored);
  EXPECT_EQ(read.placement_platform_disk_class, DiskClass::Unknown);
  EXPECT_EQ(read.to_value()["placement.platform_disk_class"], "unknown");
  // Putting this one field back must give the defaults again, which proves that the skipped keys
  // left no trace.
  read.placement_platform_disk_class = DiskClass::Generic;
  EXPECT_EQ(read, Settings::defaults());
}

TEST(Settings, ReaderErrors) {
  struct Case {
    const char* document;
    const char* message;
  };
  // Messages are matched as substrings. A u64 refuses 1.0 even though it is a whole number, and
  // null is refused for keys that are not optional.
  const Case cases[] = {
      {R"({"sweeper.interval_secs": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"sweeper.interval_secs": 1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"sweeper.interval_secs": null})", "invalid type: null, expected u64"},
      {R"({"sweeper.interval_secs": "60"})", "invalid type: string \"60\", expected u64"},
      {R"({"image_pins.held": null})", "invalid type: null, expected a sequence"},
      {R"({"api.names": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"sandbox.default_package": null})", "invalid type: null, expected a string"},
      {R"({"network.floating_ip_pool": 7})",
       "invalid type: integer `7`, expected a formatted UUID string"},
      {R"({"metrics.backend": "ClickHouse"})", "unknown variant"},
      {R"({"metrics.backend": 7})", "invalid type: integer `7`, expected string or map"},
      // The first faulty key in byte order; a gate after every named key.
      {R"({"api.names": 5, "dhcp.reconcile_interval_secs": "x"})", "expected a sequence"},
      {R"({"sandbox.feature.memory": "maybe", "sweeper.interval_secs": "x"})", "expected u64"},
  };
  for (const auto& [document, message] : cases) {
    auto read = Settings::read(json(document));
    ASSERT_FALSE(read) << document;
    EXPECT_NE(read.error().message().find(message), std::string::npos)
        << document << ": " << read.error().message();
  }

  // A variant without data may be written as a plain string or as a map from its name to null.
  for (const char* document :
       {R"({"metrics.backend": "clickhouse"})", R"({"metrics.backend": {"clickhouse": null}})"})
    EXPECT_EQ(Settings::read(json(document))->metrics_backend, MetricsBackend::Clickhouse)
        << document;
  // The braced and URN spellings of a UUID are read as well as the plain hyphenated one.
  for (const char* id :
       {"{0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b}", "urn:uuid:0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b"})
    EXPECT_TRUE(Settings::read(record::Object{{"network.floating_ip_pool", id}})) << id;
  EXPECT_FALSE(Settings::read(record::Object{{"network.floating_ip_pool", "not-a-uuid"}}));
}

TEST(Settings, GetOfTheDefaults) {
  const auto settings = Settings::defaults();
  EXPECT_EQ(settings.get(ConfigKey::feature(SandboxGate::Memory)), "allowlist");
  EXPECT_EQ(settings.get(ConfigKey::feature_tenants(SandboxGate::Memory)), record::Array{});
  EXPECT_TRUE(settings.get(Name::ApiNames).is_null());
  // Compares with 0.8f widened to double, since the plain double 0.8 is a different number and
  // would not match.
  EXPECT_EQ(settings.get(Name::ReservoirPercentDefault).as_double(), double(0.8f));
  // Ties the key list to the writer: a key added to ALL but left out of to_value fails here by
  // name.
  for (const auto& key : ConfigKey::ALL)
    EXPECT_TRUE(settings.to_value().find(key.as_str())) << key.as_str();
}

// One row a rule of `set`: the key set, the value, the key refused and the message.
TEST(Settings, SetRefusesByTheFirstBrokenRule) {
  // The refused key is kept apart from the key being set because a rule may span two settings.
  // Lowering sandbox.max_ttl_secs to 60 is reported against sandbox.default_ttl_secs, which would
  // then be the longer.
  struct Case {
    ConfigKey key;
    const char* value;
    const char* refused_key;
    const char* message;
  };
  const std::string held = R"(["storage.nas_gateway_image"])";
  // Limits are tried just outside their range: 9 for a pool depth of at most 8, and 0 and 51 for a
  // per-node maximum of 1 to 50. The matching values on the boundary are accepted in the next
  // test.
  const Case cases[] = {
      {Name::SweeperIntervalSecs, R"("60")", "sweeper.interval_secs",
       "invalid type: string \"60\", expected u64"},
      {Name::SshRelayMaxSessionsPerTenant, "0", "ssh_relay.max_sessions_per_tenant",
       "must be at least 1; a cap of 0 would refuse every tunnel"},
      {Name::SshRelayMaxPerTenant, "0", "ssh_relay.max_per_tenant",
       "must be at least 1; a cap of 0 would give no subnet a relay"},
      {Name::NetworkGatewayImage, R"("no-stamp")", "network.gateway_image", ""},
      {Name::StorageNasGatewayImage, R"("no-stamp")", "storage.nas_gateway_image", ""},
      {Name::ImagePinsHeld, R"(["storage.nas_gateway_image"])", "image_pins.held",
       "\"storage.nas_gateway_image\" is not an image pin; expected one of network.gateway_image, "
       "sandbox.rootfs_image, "
       "sandbox.code_interpreter_image, sandbox.desktop_image, sandbox.builder_image"},
      {Name::ImagePinsHeld, R"(["network.gateway_image", "network.gateway_image"])",
       "image_pins.held", "network.gateway_image is listed twice"},
      {Name::SandboxSessionTtlSecs, "0", "sandbox.session_ttl_secs",
       "must be at least 1; a value of 0 would refuse every request"},
      {Name::PlacementPlatformDiskClass, R"("fast")", "placement.platform_disk_class",
       "must be one of generic, ssd, nvme, hdd"},
      {Name::PlacementDefaultVmTraits, R"({"": "vm"})", "placement.default_vm_traits", ""},
      {Name::SandboxDefaultPackage, R"("a/b")", "sandbox.default_package", "package"},
      {Name::SandboxPoolDepth, "9", "sandbox.pool_depth", "must be at most 8"},
      {Name::SandboxMaxPerNodeDefault, "0", "sandbox.max_per_node_default", "must be 1 to 50"},
      {Name::SandboxMaxPerNodeDefault, "51", "sandbox.max_per_node_default", "must be 1 to 50"},
      {Name::SandboxReservoirPercentDefault, "1.5", "sandbox.reservoir_percent_default", ""},
      {ConfigKey::feature_tenants(SandboxGate::Fork),
       R"(["0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b", "0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b"])",
       "sandbox.feature.fork.tenants", ""},
      {Name::SandboxMaxTtlSecs, "60", "sandbox.default_ttl_secs",
       "must not be longer than sandbox.max_ttl_secs"},
      {Name::ApiNames, R"([""])", "api.names", "\"\" is not a DNS name"},
      {Name::ApiNames, R"(["api .example.com"])", "api.names",
       "\"api .example.com\" is not a DNS name"},
      {Name::PreviewDomains, R"(["p\nexample.com"])", "preview.domains",
       "\"p\\nexample.com\" is not a DNS name"},
      {Name::DcTrustAnchorsPem, R"("not a certificate")", "dc.trust_anchors_pem", ""},
      {Name::CnRootAuthorizedKeys, R"("ssh-rsa !!!")", "cn.root_authorized_keys", ""},
  };
  for (const auto& [key, value, refused_key, message] : cases) {
    // Each row starts from fresh defaults, so a message can only come from the value set in that
    // row.
    auto settings = Settings::defaults();
    const auto before = settings.get(key);
    auto result = settings.set(key, json(value));
    ASSERT_FALSE(result) << key.as_str() << " " << value;
    const auto* error = result.error().find<ConfigError>();
    ASSERT_TRUE(error);
    // std::get throws if the error holds another kind, so this line also checks that the refusal
    // is an InvalidValue.
    const auto& invalid = std::get<ConfigError::InvalidValue>(error->kind);
    EXPECT_EQ(invalid.key, refused_key) << value;
    EXPECT_NE(invalid.detail.find(message), std::string::npos) << invalid.detail;
    EXPECT_EQ(result.error().message(),
              fmt::format("invalid value for {}: {}", invalid.key, invalid.detail));
    EXPECT_EQ(settings.get(key), before) << key.as_str();
    // A refusal must leave the whole object as it was, not just the key being set, since the rule
    // that fails may concern another field.
    EXPECT_EQ(settings, Settings::defaults());
  }
}

TEST(Settings, SetTakesWhatNoRuleRefuses) {
  auto settings = Settings::defaults();
  // The rows are applied to one object in turn, so each value must also be valid beside those set
  // before it. A hop limit of 1000 is accepted, so this setting has no cap of 64.
  const std::pair<ConfigKey, const char*> accepted[] = {
      {Name::SweeperIntervalSecs, "0"},
      {Name::ImdsHopLimitDefault, "1000"},
      {Name::SandboxPoolDepth, "8"},
      {Name::SandboxMaxPerNodeDefault, "1"},
      {Name::SandboxMaxPerNodeDefault, "50"},
      {Name::SandboxDefaultTtlSecs, "86400"},
      {Name::ApiNames, "[]"},
      {Name::ReservoirPercentDefault, "0.8"},
      {Name::NetworkGatewayImage, R"("0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b@2026.1")"},
      {Name::ImagePinsHeld, R"(["network.gateway_image"])"},
  };
  for (const auto& [key, value] : accepted)
    EXPECT_EQ(refusal_of(settings.set(key, json(value))), "accepted") << value;
  // The JSON double 0.8 is narrowed to float when stored, so it equals 0.8f exactly.
  EXPECT_EQ(settings.reservoir_percent_default, 0.8f);
  // The last row listed this pin as held. A fresh set of defaults holds none, which shows that the
  // answer comes from image_pins.held.
  EXPECT_TRUE(settings.pin_held(Name::NetworkGatewayImage));
  EXPECT_FALSE(Settings::defaults().pin_held(Name::NetworkGatewayImage));

  record::Array sixteen, seventeen;
  // Names 0 to 15 go into the first list and name 16 starts the second. Appending the first list
  // to the second then gives 17 distinct names, one over the limit.
  for (int n = 0; n < 17; ++n)
    (n < 16 ? sixteen : seventeen).push_back(fmt::format("api{}.example.com", n));
  EXPECT_EQ(refusal_of(settings.set(Name::ApiNames, sixteen)), "accepted");
  for (auto name : sixteen) seventeen.push_back(name);
  EXPECT_EQ(refusal_of(settings.set(Name::ApiNames, seventeen)),
            "invalid value for api.names: lists more than 16 names");
}

TEST(Settings, AStoredBreachRefusesEverySetUntilMended) {
  auto settings = Settings::defaults();
  // Assigning the field directly skips the rules and stands in for a stored document that already
  // breaks one.
  settings.ssh_relay_max_per_tenant = 0;
  // set checks the settings as a whole, so changing an unrelated key is refused too, and the
  // message names the key at fault. Only a change that mends the breach gets through.
  EXPECT_EQ(refusal_of(settings.set(Name::SweeperIntervalSecs, 5)),
            "invalid value for ssh_relay.max_per_tenant: must be at least 1; a cap of 0 would give "
            "no subnet a relay");
  EXPECT_EQ(refusal_of(settings.set(Name::SshRelayMaxPerTenant, 4)), "accepted");
}

TEST(Settings, Reset) {
  auto settings = Settings::defaults();
  ASSERT_TRUE(settings.set(Name::PreviewDomains, record::Array{"p.example.com"}));
  ASSERT_TRUE(settings.set(Name::ApiNames, record::Array{"api.example.com"}));
  ASSERT_TRUE(settings.set(Name::SandboxPoolDepth, 3));
  for (auto key : {Name::PreviewDomains, Name::ApiNames, Name::SandboxPoolDepth})
    ASSERT_TRUE(settings.reset(key));
  // Reset restores each key's own default, so one list returns to an empty array while the other
  // returns to null.
  EXPECT_EQ(settings.get(Name::PreviewDomains), record::Array{});
  EXPECT_TRUE(settings.get(Name::ApiNames).is_null());
  EXPECT_EQ(settings.get(Name::SandboxPoolDepth), 0);

  // The two values are written directly and agree with each other, 100000 being under 200000, so
  // the refusal below comes from the reset alone.
  settings.sandbox_max_ttl_secs = 200000;
  settings.sandbox_default_ttl_secs = 100000;
  // Reset passes through the same rules as set. The default maximum is below 100000, so restoring
  // it alone would leave the default lifetime longer than the maximum; the default lifetime has to
  // be lowered first.
  EXPECT_EQ(
      refusal_of(settings.reset(Name::SandboxMaxTtlSecs)),
      "invalid value for sandbox.default_ttl_secs: must not be longer than sandbox.max_ttl_secs");
}

}  // namespace
}  // namespace corvel::store
