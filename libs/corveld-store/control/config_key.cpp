/*
 * Builds the table of all setting keys at compile time and turns a key into its texts and back.
 * Plain keys index `key_texts::PLAIN` by their `Name`, so that table must keep the enum's order;
 * feature keys get theirs from the gate. `from_wire` searches `ALL`, so it accepts just what
 * `as_str` gives.
 */
#include "corveld-store/control/config_key.hpp"

#include <utility>

#include "corveld-store/control/key_texts.hpp"

namespace corvel::store {
namespace {

// The key at `at` of `ALL`.
constexpr ConfigKey key_at(size_t at) {
  if (at < ConfigKey::PLAIN_COUNT) return ConfigKey::Name(at);
  // Past the plain keys, positions pair up: `PLAIN_COUNT` + 0 is gate 0's mode key, + 1 its
  // tenants key.
  const auto gate = SandboxGate((at - ConfigKey::PLAIN_COUNT) / 2);
  return (at - ConfigKey::PLAIN_COUNT) % 2 == 0 ? ConfigKey::feature(gate)
                                                : ConfigKey::feature_tenants(gate);
}

template <size_t... At>
constexpr std::array<ConfigKey, ConfigKey::COUNT> all_keys(std::index_sequence<At...>) {
  return {key_at(At)...};
}

}  // namespace

constinit const std::array<ConfigKey, ConfigKey::COUNT> ConfigKey::ALL =
    all_keys(std::make_index_sequence<ConfigKey::COUNT>());

std::string_view ConfigKey::as_str() const {
  switch (name_) {
    case Name::SandboxFeature:
      return mode_key(gate_);
    case Name::SandboxFeatureTenants:
      return tenants_key(gate_);
    default:
      return key_texts::PLAIN[size_t(name_)].wire;
  }
}

std::string_view ConfigKey::description() const {
  switch (name_) {
    case Name::SandboxFeature:
      return key_texts::FEATURE[size_t(gate_)];
    case Name::SandboxFeatureTenants:
      return key_texts::FEATURE_TENANTS;
    default:
      return key_texts::PLAIN[size_t(name_)].description;
  }
}

std::optional<std::string_view> ConfigKey::env_var() const {
  // Feature keys have no row in `PLAIN`; this comparison relies on their names being last in the
  // enum.
  if (name_ >= Name::SandboxFeature) return std::nullopt;
  const auto env = key_texts::PLAIN[size_t(name_)].env;
  if (env.empty()) return std::nullopt;
  return env;
}

std::optional<ConfigKey> ConfigKey::from_wire(std::string_view text) {
  for (const auto& key : ALL)
    if (key.as_str() == text) return key;
  return std::nullopt;
}

}  // namespace corvel::store
