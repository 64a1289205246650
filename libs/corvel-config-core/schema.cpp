/*
 * Derives the JSON Schemas of the answers and facts documents from their types, and uses the first
 * to find keys it does not declare. unknown_fields starts walk at the root; for each value, walk
 * has gather merge the schema with its subschemas, then descends into elements and members beside
 * their schemas. The root schema goes along unchanged, since references are resolved from it.
 */
#include "corvel-config-core/schema.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::config {
namespace {

using record::Value;

/// What a schema and its subschemas allow inside a value. Of several claims, the first holds.
struct SchemaParts {
  std::vector<const record::Member*> properties;
  const Value* additional = nullptr;
  const Value* items = nullptr;

  const Value* schema_of_member(std::string_view key) const {
    auto property = std::ranges::find(properties, key, &record::Member::key);
    return property == properties.end() ? additional : &(*property)->value;
  }
};

void gather(const Value& root, const Value& schema, SchemaParts& parts) {
  // A reference replaces the whole schema, so keywords beside it are not read. Cutting the "#"
  // leaves "/definitions/Network", a JSON Pointer from the root.
  if (auto reference = schema["$ref"].as_string()) {
    // The tables refer only within their own document: "#/definitions/Network".
    return gather(root, *root.pointer(reference->substr(1)), parts);
  }

  for (const auto& property : schema["properties"].members()) parts.properties.push_back(&property);
  // Only a schema object counts; a plain true or false gives nothing to descend into.
  if (!parts.additional && schema["additionalProperties"].is_object()) {
    parts.additional = schema.find("additionalProperties");
  }
  if (!parts.items) parts.items = schema.find("items");

  // Alternatives are merged, not chosen between: a key that any one of them declares is known.
  for (std::string_view keyword : {"allOf", "anyOf", "oneOf"}) {
    for (const Value& subschema : schema[keyword].elements()) gather(root, subschema, parts);
  }
}

void walk(const Value& root, const Value& schema, const Value& value, const Pointer& path,
          Findings& findings) {
  SchemaParts parts;
  gather(root, schema, parts);

  for (size_t i = 0; parts.items && i < value.elements().size(); ++i) {
    walk(root, *parts.items, value[i], path / i, findings);
  }

  for (const auto& [key, member] : value.members()) {
    if (const Value* member_schema = parts.schema_of_member(key)) {
      walk(root, *member_schema, member, path / key, findings);
    } else if (!parts.properties.empty()) {
      // An object whose schema lists no properties gets no warning. An unknown key is not
      // descended into, so its whole subtree yields one finding.
      findings.add(codes::ANSWERS_UNKNOWN_FIELD, path / key,
                   "unknown field {} is ignored (misspelled, or from a newer document format?)",
                   quote(key));
    }
  }
}

}  // namespace

Value answers_schema() {
  return record::schema_of<Answers>();
}

Value facts_schema() {
  return record::schema_of<Facts>();
}

std::vector<Finding> unknown_fields(const Value& answers) {
  // Built on the first call and reused after that.
  static const Value root = answers_schema();
  Findings findings;
  walk(root, root, answers, Pointer(), findings);

  auto sorted = std::move(findings).take();
  std::ranges::stable_sort(sorted, {}, &Finding::path);
  return sorted;
}

}  // namespace corvel::config
