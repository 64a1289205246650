#include "corvel-record/schema.hpp"

#include <algorithm>

#include "corvel-record/inspect.hpp"

namespace corvel::record {
namespace {

Value typed(std::string_view name) {
  return Object{{"type", name}};
}

Value only(std::string_view text) {
  return Object{{"type", "string"}, {"enum", Array{text}}};
}

Value object_with(std::string_view key, Value schema) {
  return Object{{"type", "object"},
                {"properties", Object{{std::string(key), std::move(schema)}}},
                {"required", Array{key}}};
}

/// Keywords beside a reference are ignored, so the reference moves down a level.
void annotate(Value& schema, std::string_view keyword, Value value) {
  if (schema.find("$ref")) schema = Object{{"allOf", Array{schema}}};
  schema.set(keyword, std::move(value));
}

Value described(Value schema, std::string_view description) {
  if (!description.empty()) annotate(schema, "description", description);
  return schema;
}

void append(Value& schema, std::string_view keyword, Value element) {
  Value* list = schema.find(keyword);
  (list ? *list : schema.set(keyword, Array{})).push_back(std::move(element));
}

/// Adds what `part` says about an object to what `schema` says about it.
void merge(Value& schema, const Value& part) {
  for (const auto& [key, property] : part["properties"].members()) {
    schema.find("properties")->set(key, property);
  }
  for (const Value& key : part["required"].elements()) append(schema, "required", key);
  if (part["additionalProperties"].is_object()) {
    schema.set("additionalProperties", part["additionalProperties"]);
  }
  for (const char* keyword : {"oneOf", "anyOf"}) {
    if (part.find(keyword)) append(schema, "allOf", Object{{keyword, part[keyword]}});
  }
}

Value of_scalar(const Type& type, std::string_view name) {
  Value schema = typed(name);
  if (!type.format.empty()) schema.set("format", type.format);
  if (type.kind == Kind::Unsigned) schema.set("minimum", 0);
  return schema;
}

/// The members without a description share one schema, which comes before the others.
Value of_enum(const Type& type) {
  Value plain = typed("string");
  size_t plain_count = 0;
  for (const Variant& variant : type.variants) {
    if (!variant.description.empty()) continue;
    append(plain, "enum", variant.wire);
    ++plain_count;
  }
  if (plain_count == type.variants.size()) return plain;

  Value schema = Object{};
  if (plain_count > 0) append(schema, "oneOf", plain);
  for (const Variant& variant : type.variants) {
    if (variant.description.empty()) continue;
    append(schema, "oneOf", described(only(variant.wire), variant.description));
  }
  return schema;
}

}  // namespace

Value Schemas::use(const Type& type) {
  std::string_view name = type.rules.name;
  if (name.empty() || name.contains("::")) return define(type);

  if (!definitions_.contains(name)) {
    // Entered first, so that a type that holds its own kind finds itself.
    definitions_.set(name, nullptr);
    Value definition = define(type);
    definitions_.set(name, std::move(definition));
  }
  const char* home = dialect_ == Dialect::Draft7 ? "definitions" : "components/schemas";
  return Object{{"$ref", fmt::format("#/{}/{}", home, name)}};
}

Value Schemas::define(const Type& type) {
  return described(type.rules.schema ? type.rules.schema() : of_kind(type), type.rules.description);
}

Value Schemas::of_kind(const Type& type) {
  switch (type.kind) {
    case Kind::Unit:
      return Object{{"enum", Array{nullptr}}};
    case Kind::Boolean:
      return typed("boolean");
    case Kind::Signed:
    case Kind::Unsigned:
      return of_scalar(type, "integer");
    case Kind::Real:
      return of_scalar(type, "number");
    case Kind::String:
    case Kind::Text:
      return of_scalar(type, "string");
    case Kind::Json:
    case Kind::Custom:
      return Object{};
    case Kind::Optional:
      return type.element->kind == Kind::Optional ? use(*type.element)
                                                  : nullable(use(*type.element));
    case Kind::Box:
      return use(*type.element);
    case Kind::List:
      return Object{{"type", "array"}, {"items", use(*type.element)}};
    case Kind::Set:
      return Object{{"type", "array"}, {"items", use(*type.element)}, {"uniqueItems", true}};
    case Kind::Map:
      return Object{{"type", "object"}, {"additionalProperties", use(*type.element)}};
    case Kind::Tuple:
      return of_tuple(type);
    case Kind::Enum:
      return of_enum(type);
    case Kind::Record:
      return type.rules.one_key ? of_one_key(type) : of_record(type);
    case Kind::Newtype:
      return use(*type.fields[0].type);
    case Kind::Union:
      return of_union(type);
  }
  std::unreachable();
}

Value Schemas::nullable(Value schema) const {
  if (schema.members().empty()) return schema;

  if (dialect_ == Dialect::OpenApi3) {
    annotate(schema, "nullable", true);
  } else if (schema["type"].is_string() && !schema.find("enum")) {
    schema.set("type", Array{schema["type"], "null"});
  } else {
    schema = Object{{"anyOf", Array{schema, typed("null")}}};
  }
  return schema;
}

Value Schemas::of_tuple(const Type& type) {
  Value items = Array{};
  for (const Type* element : type.elements) items.push_back(use(*element));

  if (std::ranges::count(type.elements, type.elements[0]) == std::ssize(type.elements)) {
    items = items[0];
  } else if (dialect_ == Dialect::OpenApi3) {
    items = Object{{"anyOf", items}};
  }
  size_t size = type.elements.size();
  return Object{{"type", "array"}, {"items", items}, {"minItems", size}, {"maxItems", size}};
}

/// The schema of something that shares its object with others, spelled out in place.
Value Schemas::of_shared(const Type& type) {
  if (type.kind == Kind::Newtype) return of_shared(*type.fields[0].type);
  if (type.kind == Kind::Box) return of_shared(*type.element);
  if (type.kind != Kind::Optional) return define(type);
  return Object{{"properties", of_shared(*type.element)["properties"]}};
}

Value Schemas::of_field(const Field& field, AnyRef defaults) {
  Value schema = use(*field.type);
  if (field.is_nonzero && schema.find("minimum")) schema.set("minimum", 1);

  if (field.presence == Field::Presence::Defaulted && is_written(field, defaults)) {
    Value value = to_value(member(field, defaults.object()));
    if (!value.is_null()) annotate(schema, "default", std::move(value));
  }
  return described(std::move(schema), field.description);
}

Value Schemas::of_record(const Type& type) {
  DefaultRecord defaults(type);
  Value schema = Object{{"type", "object"}, {"properties", Object{}}};
  if (type.rules.deny_unknown) schema.set("additionalProperties", false);

  for (const Field& field : type.fields) {
    if (field.is_flattened) {
      merge(schema, of_shared(*field.type));
      continue;
    }
    schema.find("properties")->set(field.key, of_field(field, defaults.ref()));
    if (field.presence == Field::Presence::Required) append(schema, "required", field.key);
  }
  return schema;
}

Value Schemas::of_one_key(const Type& type) {
  Array choices;
  for (const Field& field : type.fields) {
    const Type& held = field.type->kind == Kind::Optional ? *field.type->element : *field.type;
    Value member = described(use(held), field.description);
    choices.push_back(described(object_with(field.key, member), field.description));
  }
  return Object{{"anyOf", choices}};
}

Value Schemas::of_alternative(const Type& one_of, const Variant& alternative) {
  const Rules& rules = one_of.rules;
  const Type& payload = *alternative.payload;
  bool is_unit = payload.kind == Kind::Unit;

  if (rules.tagging == Tagging::Untagged) return use(payload);
  if (rules.tagging == Tagging::External) {
    if (is_unit) return only(alternative.wire);
    Value schema = object_with(alternative.wire, use(payload));
    schema.set("additionalProperties", false);
    return schema;
  }

  Value schema = object_with(rules.tag, only(alternative.wire));
  if (is_unit) return schema;
  bool is_internal = rules.tagging == Tagging::Internal;
  merge(schema, is_internal ? of_shared(payload) : object_with(rules.content, use(payload)));
  return schema;
}

Value Schemas::of_union(const Type& type) {
  Array choices;
  for (const Variant& alternative : type.variants) {
    choices.push_back(described(of_alternative(type, alternative), alternative.description));
  }
  return Object{{type.rules.tagging == Tagging::Untagged ? "anyOf" : "oneOf", choices}};
}

Value schema_of(const Type& type) {
  Schemas schemas(Dialect::Draft7);
  Value root = schemas.define(type);
  annotate(root, "$schema", "http://json-schema.org/draft-07/schema#");
  if (!type.rules.name.empty()) root.set("title", type.rules.name);
  if (!schemas.definitions().empty()) root.set("definitions", schemas.definitions());
  return root;
}

}  // namespace corvel::record
