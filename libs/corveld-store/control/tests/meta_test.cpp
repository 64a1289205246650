// Instance metadata: the key and entry rules, the merge of the four scopes, the realized view and
// the computed keys.
#include "corveld-store/control/meta.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {
namespace {

using enum MetaScope;

// Folds success and failure into one string, so a table can hold "ok" beside the exact error text
// and compare both with a single EXPECT_EQ.
std::string verdict(const Result<>& result) {
  return result ? "ok" : result.error().message();
}

// Several keys break more than one rule at once, and the expected message shows which rule is
// checked first. "/config" also has an empty leading segment, yet the first-character rule
// answers.
TEST(MetaKeys, EveryRuleInItsOrder) {
  struct Case {
    MetaScope scope;
    std::string key;
    std::string verdict;
  };
  // "config/" is 7 bytes, so 7 + 249 gives exactly 256, the longest key accepted. Appending "A"
  // makes 257 bytes and also adds an illegal capital, so that row proves that length is checked
  // before characters.
  const std::string long_key = "config/" + std::string(249, 'a');
  // A key may have 8 segments: config plus a to g passes, and h is the ninth. The "é" row needs
  // the whole UTF-8 character in the message, not its first byte. "conf.ig_1-x/y" shows that dots,
  // underscores, digits and hyphens pass the character rule, since only its namespace is refused.
  // Bare "system" is refused as computed rather than for its missing child.
  const Case cases[] = {
      {Silo, "", "metadata key must not be empty"},
      {Silo, long_key, "ok"},
      {Silo, long_key + "A", "metadata key exceeds 256 bytes"},
      {Silo, "config/a/b/c/d/e/f/g", "ok"},
      {Silo, "config/a/b/c/d/e/f/g/h", "metadata key exceeds 8 path segments"},
      {Silo, "config/", "metadata key has an empty path segment (leading/trailing/double '/')"},
      {Silo, "config//x", "metadata key has an empty path segment (leading/trailing/double '/')"},
      {Silo, "/config", "metadata key must start with a lowercase letter or digit, not '/'"},
      {Silo, "State/x", "metadata key must start with a lowercase letter or digit, not 'S'"},
      {Silo, "-x", "metadata key must start with a lowercase letter or digit, not '-'"},
      {Silo, "éx", "metadata key must start with a lowercase letter or digit, not 'é'"},
      {Silo, "config/X", "metadata key contains an illegal character: 'X'"},
      {Silo, "config/ntp servers", "metadata key contains an illegal character: ' '"},
      {Silo, "conf.ig_1-x/y",
       "unknown metadata key namespace: \"conf.ig_1-x\" (expected one of config/, state/, "
       "instance/, guest/, "
       "user-data)"},
      {Silo, "config", "metadata key \"config\" requires at least one child segment"},
      {Tenant, "guest", "metadata key \"guest\" requires at least one child segment"},
      {Silo, "guest/leader", "ok"},
      {Instance, "user-data", "ok"},
      {Project, "user-data",
       "metadata key namespace \"user-data\" is only valid at instance scope"},
      {Instance, "meta-data/instance-id",
       "metadata key \"meta-data/\" is computed and cannot be set"},
      {Instance, "system", "metadata key \"system/\" is computed and cannot be set"},
      {Instance, "dynamic/x", "metadata key \"dynamic/\" is computed and cannot be set"},
  };
  for (const auto& [scope, key, expected] : cases)
    EXPECT_EQ(verdict(validate_meta_key(scope, key)), expected) << key;
  // user-data is a single key, not a prefix, so a child under it is refused even at instance
  // scope, where the bare key is valid.
  for (auto scope : {Silo, Tenant, Project, Instance})
    EXPECT_FALSE(validate_meta_key(scope, "user-data/x"));
  // The error carries a typed MetaError beside its text, so code can branch on the kind without
  // matching the message.
  EXPECT_EQ(validate_meta_key(Silo, "config").error().find<MetaError>()->kind,
            MetaError::Kind::MissingChild);
}

// An entry is judged on its key, its value and its guest_writable flag together. The "Config/x"
// row breaks both the key rule and the flag rule, and the key rule answers.
TEST(MetaKeys, EntryRules) {
  struct Case {
    MetaScope scope;
    const char* key;
    std::string value;
    bool guest_writable;
    const char* verdict;
  };
  // Wrong type and wrong range share one message. 5.0 is refused although it is a whole number,
  // because the value must be written as an integer.
  const auto hop = "config/imds/hop-limit must be an integer in 1..=64";
  // 65534 letters plus the two quotes make 65536 bytes, so the limit counts the serialized JSON
  // and not the bare string. The later row inserts one "y" after the opening quote, which gives
  // 65537 and is refused.
  const std::string fits = "\"" + std::string(65534, 'x') + "\"";
  const Case cases[] = {
      {Instance, "config/imds/hop-limit", "1", false, "ok"},
      {Instance, "config/imds/hop-limit", "64", false, "ok"},
      {Instance, "config/imds/hop-limit", "0", false, hop},
      {Instance, "config/imds/hop-limit", "65", false, hop},
      {Instance, "config/imds/hop-limit", "-1", false, hop},
      {Instance, "config/imds/hop-limit", "5.0", false, hop},
      {Instance, "config/imds/hop-limit", "\"5\"", false, hop},
      {Instance, "config/imds/hop-limit", "null", false, hop},
      {Instance, "config/imds/enabled", "true", false, "ok"},
      {Instance, "config/imds/enabled", "\"true\"", false, "config/imds/enabled must be a boolean"},
      {Instance, "user-data", "3", false, "user-data must be a string"},
      {Instance, "config/x", fits, false, "ok"},
      {Instance, "config/x", fits.substr(0, 1) + "y" + fits.substr(1), false,
       "metadata value exceeds 65536 bytes"},
      {Tenant, "guest/leader", "1", true, "ok"},
      {Silo, "guest/leader", "1", true,
       "guest_writable is only allowed for guest/* keys at tenant/project/instance scope (not "
       "silo)"},
      {Instance, "state/x", "1", true,
       "guest_writable is only allowed for guest/* keys at tenant/project/instance scope (not "
       "silo)"},
      {Instance, "Config/x", "1", true,
       "metadata key must start with a lowercase letter or digit, not 'C'"},
  };
  for (const auto& [scope, key, value, writable, expected] : cases)
    EXPECT_EQ(verdict(validate_meta_entry(scope, key, *record::from_json(value), writable)),
              expected)
        << key;
  // The flag needs a real child under guest/, so the bare namespace fails even at a scope that
  // allows guest writes.
  EXPECT_FALSE(meta_key_guest_writable_allowed(Instance, "guest"));
  EXPECT_FALSE(meta_key_guest_writable_allowed(Silo, "guest/x"));
  EXPECT_TRUE(meta_key_guest_writable_allowed(Instance, "guest/x"));
}

// The merge tests vary only the value and the guest visibility, so the author is fixed here.
MetaValue entry(record::Value value, bool visible = true) {
  return {.value = std::move(value), .guest_visible = visible, .updated_by = "system"};
}

TEST(RealizedMeta, TheMostSpecificScopeWins) {
  const MetaLayer silo = {
      {"config/a", entry("silo")}, {"config/b", entry("silo")}, {"config/c", entry("silo")}};
  const MetaLayer tenant = {{"config/b", entry("tenant")}};
  // A null is a value like others: it hides the silo's config/c instead of removing the key.
  // config/d stands twice in one layer, and the later row, 2, wins.
  const MetaLayer project = {
      {"config/c", entry(nullptr)}, {"config/d", entry(1)}, {"config/d", entry(2)}};
  // This row is hidden from the guest while the silo's config/a is visible, which lets the checks
  // below tell filtering after the merge from filtering before it.
  const MetaLayer instance = {{"config/a", entry("instance", false)}};
  const auto merged = RealizedMeta::merge(silo, tenant, project, instance);

  struct Expect {
    const char* key;
    record::Value value;
    MetaScope scope;
  };
  const Expect expected[] = {{"config/a", "instance", Instance},
                             {"config/b", "tenant", Tenant},
                             {"config/c", nullptr, Project},
                             {"config/d", 2, Project}};
  // The silo brings a, b and c, and the project adds d. The other rows replace existing keys, so
  // six distinct writes to them still leave four entries.
  ASSERT_EQ(merged.entries.size(), 4u);
  for (const auto& [key, value, scope] : expected) {
    ASSERT_TRUE(merged.get(key)) << key;
    EXPECT_EQ(merged.get(key)->first.value, value) << key;
    EXPECT_EQ(merged.get(key)->second, scope) << key;
  }
  // Lookup is by exact key, and a trailing slash is not trimmed.
  EXPECT_FALSE(merged.get("config/a/"));
  // Only config/a is dropped. The silo's visible value must not come back in its place, or a guest
  // would see a setting that the instance has overridden.
  EXPECT_EQ(merged.guest_visible().entries.size(), 3u);
  EXPECT_TRUE(RealizedMeta::merge({}, {}, {}, {}).entries.empty());

  // config/a is repeated here to show that computed rows rank below the stored scopes: the
  // instance's value still wins in the view.
  const MetaLayer computed = {{"meta-data/instance-id", entry("i")},
                              {"config/a", entry("computed")}};
  const auto view = RealizedView::build(silo, tenant, project, instance, computed);
  EXPECT_EQ(view.get("meta-data/instance-id")->second, MetaProvenance::System);
  EXPECT_EQ(view.get("config/a")->second, MetaProvenance::Instance);
  EXPECT_EQ(view.get("config/a")->first.value, "instance");
  // The view holds five keys: a, b, c, d and meta-data/instance-id. Hiding config/a leaves four,
  // so the visible computed copy does not resurface either.
  EXPECT_EQ(view.guest_visible().entries.size(), 4u);
  const auto only_computed = RealizedView::build({}, {}, {}, {}, computed);
  EXPECT_EQ(only_computed.entries.size(), 2u);
}

TEST(RealizedMeta, ImdsSettings) {
  // Builds the merged entries directly, without validate_meta_entry, so values that the entry
  // rules refuse can still reach the readers below.
  auto with = [](const char* key, const char* value) {
    return RealizedMeta::merge({}, {}, {}, {{key, entry(*record::from_json(value))}});
  };
  EXPECT_TRUE(RealizedMeta{}.imds_enabled(true));
  // The string "false" is not a boolean, so it is ignored and the fallback of true stands. Reading
  // it loosely would switch the service off.
  EXPECT_TRUE(with("config/imds/enabled", "\"false\"").imds_enabled(true));
  EXPECT_FALSE(with("config/imds/enabled", "false").imds_enabled(true));
  // The key is matched with its case, so this entry is not seen and the fallback of false stands.
  EXPECT_FALSE(with("Config/imds/enabled", "true").imds_enabled(false));

  // Rows are stored value, fallback and expected limit. An unsigned integer is clamped to 1
  // through 64, so 65 gives 64 and 0 gives 1. A negative, fractional or string value is ignored in
  // favour of the fallback, which is clamped as well: -3 with a fallback of 100 gives 64.
  const std::tuple<const char*, uint64_t, uint64_t> limits[] = {
      {nullptr, 0, 1}, {nullptr, 200, 64}, {"5", 1, 5},   {"64", 1, 64},   {"65", 1, 64},
      {"0", 9, 1},     {"-3", 9, 9},       {"2.5", 9, 9}, {"\"3\"", 9, 9}, {"-3", 100, 64}};
  for (const auto& [value, fallback, expected] : limits) {
    const auto realized = value ? with("config/imds/hop-limit", value) : RealizedMeta{};
    EXPECT_EQ(realized.imds_hop_limit(fallback), expected)
        << (value ? value : "none") << " " << fallback;
  }
}

TEST(MetaValue, NewEntriesTakeTheDefaultVisibility) {
  // Visibility depends on both scope and key. guest/ entries start hidden at silo scope but
  // visible at project and instance scope, and at tenant scope bare "state" is hidden while a
  // child of it is visible.
  const std::tuple<MetaScope, const char*, bool> cases[] = {
      {Silo, "config/ntp-servers", true},   {Silo, "guest/leader", false},
      {Tenant, "state/active-color", true}, {Tenant, "state", false},
      {Project, "guest/x", true},           {Instance, "guest/x", true}};
  for (const auto& [scope, key, visible] : cases) {
    const auto value = MetaValue::make(scope, key, "v", "system");
    EXPECT_EQ(value.guest_visible, visible) << key;
    // Guest write access starts off even for guest/x at instance scope, where the rules would
    // allow it, so it has to be granted explicitly.
    EXPECT_FALSE(value.guest_writable);
  }
  // updated_at is required. In the next document the value is null but present, and that is
  // enough.
  EXPECT_FALSE(record::from_json<MetaValue>(
      R"({"value":1,"guest_visible":true,"guest_writable":false,"updated_by":"x"})"));
  EXPECT_TRUE(record::from_json<MetaValue>(
      R"({"value":null,"guest_visible":true,"guest_writable":false,"updated_by":"x","updated_at":"2026-01-01T00:00:00Z"})"));
  EXPECT_FALSE(record::from_json<MetaScope>(R"("Silo")"));
  // "system" is a provenance, not a scope: a computed row may report it, but no stored layer can
  // be addressed by it.
  EXPECT_FALSE(record::from_json<MetaScope>(R"("system")"));
  EXPECT_TRUE(record::from_json<MetaProvenance>(R"("system")"));
}

TEST(ComputedMetadata, RowsFollowWhatIsGiven) {
  // The using enum above brings in an enumerator called Instance, which hides the type of the same
  // name. The struct keyword makes the compiler look up the type.
  struct Instance instance{.id = *Uuid::parse("11111111-1111-4111-8111-111111111111"),
                           .image_id = *Uuid::parse("22222222-2222-4222-8222-222222222222")};
  instance.cpu = 2;
  // 1536 MiB, since 1536 × 1048576 = 1610612736. The type name and the memory row below both use
  // that figure.
  instance.memory_bytes = 1610612736;
  instance.created_at = Time::from_unix(1'740'830'400);
  // Set 100 seconds after created_at, so a row stamped with the wrong one of the two times fails
  // the checks below.
  instance.updated_at = Time::from_unix(1'740'830'500);

  // Keeps the layer's own order, so comparing with a list pins the sequence of the rows as well as
  // their presence.
  auto keys_of = [](const MetaLayer& layer) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : layer) keys.push_back(key);
    return keys;
  };
  // With no NIC, VPC, image or SSH keys, each row has to come from the instance alone. The
  // image-id rows are still there, so they do not depend on the image argument.
  const auto bare = computed_metadata(instance, nullptr, nullptr, nullptr, {});
  EXPECT_EQ(keys_of(bare),
            (std::vector<std::string>{"meta-data/instance-id", "meta-data/ami-id",
                                      "meta-data/instance-type", "meta-data/local-hostname",
                                      "meta-data/hostname", "corvel/system/image-id",
                                      "corvel/system/brand", "corvel/system/cpu",
                                      "corvel/system/memory-mib", "corvel/system/owner/tenant",
                                      "corvel/system/owner/project", "corvel/system/created-at"}));
  // Returns the text "absent" for a key that has no row, so a missing row can be checked with the
  // same EXPECT_EQ as a value.
  const auto value_of = [](const MetaLayer& layer, std::string_view key) {
    for (const auto& [k, value] : layer)
      if (k == key) return value.value;
    return record::Value("absent");
  };
  // An instance without a name gets a hostname built from its id.
  EXPECT_EQ(value_of(bare, "meta-data/hostname"), "corveld-11111111-1111-4111-8111-111111111111");
  EXPECT_EQ(value_of(bare, "meta-data/instance-type"), "2vcpu-1536m");
  EXPECT_EQ(value_of(bare, "corvel/system/memory-mib"), 1536);
  // The count must stay a JSON integer, not a string or a floating point number.
  EXPECT_TRUE(value_of(bare, "corvel/system/cpu").is_integer());
  EXPECT_EQ(value_of(bare, "corvel/system/created-at"), "2025-03-01T12:00:00+00:00");
  for (const auto& [key, value] : bare) {
    EXPECT_TRUE(value.guest_visible && !value.guest_writable && value.updated_by == "system")
        << key;
    EXPECT_EQ(value.updated_at, instance.updated_at) << key;
  }

  instance.name = "web-1";
  // The nil UUID is still a value that was set, so the cn-uuid row must appear, written as zeros.
  // Only an unset host leaves it out.
  instance.host_cn_uuid = Uuid{};
  Nic nic{.mac = "90:b8:d0:00:00:01"};
  nic.primary_ipv6 = *Ipv6Addr::parse("2001:db8::1");
  Vpc vpc;
  vpc.vni = 4097;
  Image image;
  image.name = "base";
  image.os = "linux";
  image.version = "24.04";
  const auto full = computed_metadata(instance, &nic, &vpc, &image,
                                      {"ssh-ed25519 A", "ssh-ed25519 B", "ssh-rsa C"});
  // The total is 24, twice the 12 bare rows. Setting a name changes the value of the hostname row
  // and does not add one.
  EXPECT_EQ(full.size(), 12u + 3 + 3 + 1 + 4 + 1);
  EXPECT_EQ(value_of(full, "meta-data/hostname"), "web-1");
  // The NIC was given only an IPv6 address, so the IPv4 row is left out entirely rather than
  // written as null.
  EXPECT_EQ(value_of(full, "meta-data/local-ipv4"), "absent");
  EXPECT_EQ(value_of(full, "meta-data/local-ipv6"), "2001:db8::1");
  // Public keys are numbered from 0 in the order given, so the third one is found under 2.
  EXPECT_EQ(value_of(full, "meta-data/public-keys/2/openssh-key"), "ssh-rsa C");
  EXPECT_EQ(value_of(full, "corvel/system/vni"), 4097);
  EXPECT_EQ(value_of(full, "corvel/system/cn-uuid"), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace corvel::store
