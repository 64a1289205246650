// The JSON reader and the writers. An input is the name of an API type, a line feed, and a text,
// which is read as that type and as the generic value.

#include "api/probe.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/yaml.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

void try_value(std::string_view text) {
  const auto value = record::from_json(text);
  if (!value) {
    require(value.error().find<record::ReadError>(), "a refusal has a place", text);
    return;
  }

  for (const auto& written : {record::to_json(*value), record::to_json_pretty(*value)}) {
    require(is_valid_utf8(written), "JSON is UTF-8", written);
    require(record::from_json(written).ok() == *value, "a value reads back equal", written);
  }
  require(record::to_yaml(*value).has_value(), "every value has a YAML form", text);
  require_printable(record::to_debug(*value));
}

void try_type(std::string_view name, std::string_view text) {
  const auto& types = probe::registry().types;
  const auto type = types.find(name);
  if (type == types.end()) return;

  const auto rewrite = type->second;
  const auto written = rewrite(text);
  if (!written) return;

  const auto again = rewrite(*written);
  require(again.has_value(), "what was written can be read", *written);
  require(*again == *written, "a record reads back equal", *again);
}

}  // namespace

void try_input(std::string_view input) {
  const auto [name, text] = split_once(input, "\n").value_or(Halves{"", input});
  try_value(text);
  try_type(name, text);
}

}  // namespace corvel::fuzz
