/*
 * Chooses how the text given to `config set` is read, by the key and by its first character.
 * Tenant keys are checked here id by id, name lists are only split, and the rest falls through to
 * JSON.
 */
#include "corveladm/commands/system/config_value.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/system/config_gates.hpp"
#include "corveld-store/control/config_key.hpp"

namespace corveladm {
namespace {

using record::Value;

std::vector<std::string> listed(std::string_view text) {
  std::vector<std::string> entries;
  // "none" counts only as the whole text; in "none,a" it is an ordinary entry.
  if (trim(text) == "none") return entries;

  for (const auto piece : split(text, ",")) {
    // Blank pieces are dropped, so "a, ,b," gives a and b, and an empty text gives an empty list.
    if (const auto entry = trim(piece); !entry.empty()) entries.emplace_back(entry);
  }
  return entries;
}

Result<Value> tenants_value(std::string_view key, std::string_view text) {
  std::vector<Uuid> tenants;
  for (const auto& entry : listed(text)) {
    const auto id = Uuid::parse(entry);
    if (!id)
      return fail("{} takes tenant ids separated by commas; {} is not one", key, quote(entry));
    tenants.push_back(*id);
  }
  return Value(tenants);
}

}  // namespace

Result<Value> parse_config_value(std::string_view key, std::string_view text) {
  // A leading bracket skips the comma forms, so a JSON array works for list keys too.
  if (!trim_start(text).starts_with('[')) {
    if (config_gates::is_tenants_key(key)) return tenants_value(key, text);
    using corvel::store::ConfigKey;
    const auto config_key = ConfigKey::from_wire(key);
    if (config_key == ConfigKey::Name::ApiNames || config_key == ConfigKey::Name::PreviewDomains)
      return Value(listed(text));
  }
  return record::from_json(text).value_or(text);
}

}  // namespace corveladm
