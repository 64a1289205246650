/*
 * Turns the flat list of settings into one row per sandbox gate, plus a row for the preview
 * domains, and defines the table that shows them. `rows` looks up each gate's mode and tenants by
 * key and joins them. `is_tenants_key` lets the parser of `config set` recognize the keys that
 * hold those tenants.
 */
#include "corveladm/commands/system/config_gates.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/control/config_key.hpp"

namespace corveladm::config_gates {
namespace {

using corvel::store::ConfigKey;
using corvel::store::SandboxGate;

std::string text_of(const record::Value& value) {
  return std::string(value.as_string().value_or(""));
}

// An element that is not a string stays in the list as an empty text, so the number of entries is
// kept.
std::vector<std::string> texts_of(const record::Value& list) {
  std::vector<std::string> texts;
  for (const auto& element : list.elements()) texts.push_back(text_of(element));
  return texts;
}

// The first domain is the primary, so order matters: a.test, b.test and c.test give "previews are
// served on a.test (primary) and b.test, c.test".
std::string previews_sentence(std::span<const std::string> domains) {
  if (domains.empty()) return "no preview domain: previews are off";
  if (domains.size() == 1) return fmt::format("previews are served on {}", domains[0]);
  return fmt::format("previews are served on {} (primary) and {}", domains[0],
                     join(domains.subspan(1), ", "));
}

Cell tenants_cell(const FeatureRow& row) {
  // No tenants gives a default `Cell` rather than one that holds an empty string.
  return row.tenants.empty() ? Cell() : Cell(join(row.tenants, ","));
}

}  // namespace

CORVEL_RECORD(FeatureRow, FIELD(feature), FIELD(mode), FIELD(default_), FIELD(tenants),
              FIELD(description));

constexpr Column FEATURE_COLUMNS[] = {
    column<&FeatureRow::feature>("feature"),         column<&FeatureRow::mode>("mode"),
    column<&FeatureRow::default_>("default"),        column<tenants_cell>("tenants"),
    column<&FeatureRow::description>("description"),
};
constinit const View<FeatureRow> FEATURES{
    {.default_list = "feature,mode,default,tenants",
     .long_list = "feature,mode,default,tenants,description",
     .default_sort = "feature"},
    FEATURE_COLUMNS,
};

std::vector<FeatureRow> rows(const std::vector<admin::ConfigEntry>& settings) {
  // Returns a pointer into `settings`, or null when the key is absent. It stays valid only while
  // the caller's vector is unchanged.
  const auto setting = [&](std::string_view key) {
    const auto found = std::ranges::find(settings, key, &admin::ConfigEntry::key);
    return found == settings.end() ? nullptr : &*found;
  };

  std::vector<FeatureRow> all;
  // Driven by the gates this program knows, not by the settings: a known gate that the server does
  // not list is skipped, and a listed gate unknown here gets no row.
  for (const auto gate : record::members_of<SandboxGate>()) {
    const auto* mode = setting(ConfigKey::feature(gate).as_str());
    if (!mode) continue;

    // A missing tenants key does not drop the row; the gate is shown with an empty list.
    const auto* tenants = setting(ConfigKey::feature_tenants(gate).as_str());
    all.push_back({.feature = std::string(record::wire_name(gate)),
                   .mode = text_of(mode->value),
                   .default_ = text_of(mode->default_),
                   .tenants = tenants ? texts_of(tenants->value) : std::vector<std::string>(),
                   .description = mode->description});
  }

  if (const auto* previews = setting(ConfigKey(ConfigKey::Name::PreviewDomains).as_str())) {
    const auto domains = texts_of(previews->value);
    // This row has no gate behind it, so it shows the full key as its feature, and its mode is
    // worked out from the list: one domain or more means "on".
    all.push_back({.feature = previews->key,
                   .mode = domains.empty() ? "off" : "on",
                   .default_ = "off",
                   .description = previews_sentence(domains)});
  }
  return all;
}

bool is_tenants_key(std::string_view key) {
  // Only the kind of key is compared, so the tenants key of any gate matches. Text that is no
  // known key gives false.
  const auto config_key = ConfigKey::from_wire(key);
  return config_key && config_key->name() == ConfigKey::Name::SandboxFeatureTenants;
}

}  // namespace corveladm::config_gates
