#include "corveladm/commands/system/config_gates.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::config_gates {
namespace {

constexpr std::string_view GATES[] = {
    "memory",
    "desktop",
    "templates_from_dockerfile",
    "templates_from_image",
    "templates_from_snapshot",
    "egress_domains",
    "code_interpreter",
    "preview",
    "preview_public",
    "fork",
    "ports",
};

std::string mode_key(std::string_view gate) {
  return fmt::format("sandbox.feature.{}", gate);
}

std::string tenants_key(std::string_view gate) {
  return mode_key(gate) + ".tenants";
}

std::string text_of(const record::Value& value) {
  return std::string(value.as_string().value_or(""));
}

std::vector<std::string> texts_of(const record::Value& list) {
  std::vector<std::string> texts;
  for (const auto& element : list.elements()) texts.push_back(text_of(element));
  return texts;
}

std::string previews_sentence(std::span<const std::string> domains) {
  if (domains.empty()) return "no preview domain: previews are off";
  if (domains.size() == 1) return fmt::format("previews are served on {}", domains[0]);
  return fmt::format("previews are served on {} (primary) and {}", domains[0],
                     join(domains.subspan(1), ", "));
}

Cell tenants_cell(const FeatureRow& row) {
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
  const auto setting = [&](std::string_view key) {
    const auto found = std::ranges::find(settings, key, &admin::ConfigEntry::key);
    return found == settings.end() ? nullptr : &*found;
  };

  std::vector<FeatureRow> all;
  for (const auto gate : GATES) {
    const auto* mode = setting(mode_key(gate));
    if (!mode) continue;

    const auto* tenants = setting(tenants_key(gate));
    all.push_back({.feature = std::string(gate),
                   .mode = text_of(mode->value),
                   .default_ = text_of(mode->default_),
                   .tenants = tenants ? texts_of(tenants->value) : std::vector<std::string>(),
                   .description = mode->description});
  }

  if (const auto* previews = setting(PREVIEW_DOMAINS)) {
    const auto domains = texts_of(previews->value);
    all.push_back({.feature = previews->key,
                   .mode = domains.empty() ? "off" : "on",
                   .default_ = "off",
                   .description = previews_sentence(domains)});
  }
  return all;
}

bool is_tenants_key(std::string_view key) {
  return std::ranges::any_of(GATES, [&](auto gate) { return key == tenants_key(gate); });
}

}  // namespace corveladm::config_gates
