// The settings that switch sandbox features. Each gate has a mode, `sandbox.feature.<name>`, and
// the tenants that the mode `allowlist` lets through, `sandbox.feature.<name>.tenants`.
#pragma once

#include "corvel-admin-client/types/control.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::config_gates {

struct FeatureRow {
  std::string feature;
  std::string mode;
  std::string default_;
  std::vector<std::string> tenants;
  std::string description;
  CORVEL_DESCRIBED;
};

extern const View<FeatureRow> FEATURES;

/// A row for each gate among the settings, and one for the preview domains. A value of an
/// unexpected type reads as empty.
std::vector<FeatureRow> rows(const std::vector<admin::ConfigEntry>& settings);

/// Whether the key holds the tenants of a gate.
bool is_tenants_key(std::string_view key);

}  // namespace corveladm::config_gates
