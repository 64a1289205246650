// The configuration keys: their wire names, texts and daemon variables.
#include "corveld-store/control/config_key.hpp"

#include <set>

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

TEST(ConfigKey, EveryWireNameReadsBackAsItsKey) {
  std::set<std::string_view> names;
  for (const auto& key : ConfigKey::ALL) {
    // A name used twice would leave the set smaller than the count expected below.
    names.insert(key.as_str());
    EXPECT_EQ(ConfigKey::from_wire(key.as_str()), key) << key.as_str();
    EXPECT_FALSE(key.description().empty()) << key.as_str();
  }
  EXPECT_EQ(names.size(), 84u);
  // Pins positions as well as names: the tenants key of a gate follows its mode key, then comes
  // the next gate.
  EXPECT_EQ(ConfigKey::ALL[62].as_str(), "sandbox.feature.memory");
  EXPECT_EQ(ConfigKey::ALL[63].as_str(), "sandbox.feature.memory.tenants");
  EXPECT_EQ(ConfigKey::ALL[64].as_str(), "sandbox.feature.desktop");
}

TEST(ConfigKey, FromWireIsExact) {
  // Near misses in case, outer blanks, a bare prefix and a cut-off suffix. The duzazadov key is a
  // member of the settings record but not a configuration key, so it is refused as well.
  for (const char* text : {"Sweeper.interval_secs", " sweeper.interval_secs",
                           "sweeper.interval_secs ", "sandbox.feature.", "sandbox.feature.MEMORY",
                           "sandbox.feature.memory.tenant", "duzazadov.issuer_url", ""})
    EXPECT_EQ(ConfigKey::from_wire(text), std::nullopt) << text;
  EXPECT_EQ(ConfigKey::from_wire("sandbox.feature.memory.tenants"),
            ConfigKey::feature_tenants(SandboxGate::Memory));
}

TEST(ConfigKey, FeatureKeysDifferByKindAndGate) {
  EXPECT_NE(ConfigKey::feature(SandboxGate::Memory),
            ConfigKey::feature_tenants(SandboxGate::Memory));
  EXPECT_NE(ConfigKey::feature(SandboxGate::Memory), ConfigKey::feature(SandboxGate::Fork));
  EXPECT_EQ(ConfigKey::feature(SandboxGate::Fork).gate(), SandboxGate::Fork);
  // A key outside the feature gates has no gate.
  EXPECT_EQ(ConfigKey(ConfigKey::Name::ApiNames).gate(), std::nullopt);
}

TEST(ConfigKey, TextsAndVariables) {
  EXPECT_EQ(ConfigKey::feature(SandboxGate::Fork).description(),
            "off | allowlist | on: sandbox fork; applied live");
  EXPECT_EQ(ConfigKey::feature_tenants(SandboxGate::Fork).description(),
            "tenant ids that get this feature while its mode is allowlist; applied live");
  // Variable names are not derived from the wire names, so these two exceptions are spelled out.
  EXPECT_EQ(ConfigKey(ConfigKey::Name::MetricsBackend).env_var(), "CORVELD_METRICS_STORE");
  EXPECT_EQ(ConfigKey(ConfigKey::Name::SweeperStaleClaimThresholdSecs).env_var(),
            "CORVELD_STALE_CLAIM_THRESHOLD_SECS");

  // Counts the keys that have a variable, so adding or dropping one must be matched here. No key
  // under "sandbox." may have one.
  size_t with_variable = 0;
  for (const auto& key : ConfigKey::ALL) {
    if (!key.env_var()) continue;
    ++with_variable;
    EXPECT_FALSE(key.as_str().starts_with("sandbox.")) << key.as_str();
    EXPECT_TRUE(key.env_var()->starts_with("CORVELD_")) << key.as_str();
  }
  EXPECT_EQ(with_variable, 21u);
  EXPECT_EQ(ConfigKey(ConfigKey::Name::SshRelayMaxPerTenant).env_var(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store
