/*
 * Builds JSON Schema documents by walking type tables recursively. `define` spells a type out,
 * while `use` decides for each inner type whether to spell it out or to store a definition and
 * return a "$ref"; the two call each other through the per-kind methods. Definitions, chosen names
 * and the stack of types under construction are shared by the whole walk, so one Schemas object
 * serves one document, and its definitions are complete only after the outermost `define` returns.
 * `schema_of` does that in order: root first, then the heading keywords, then the definitions
 * placed where the references point.
 */
#include "corvel-record/schema.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/inspect.hpp"

namespace corvel::record {
namespace {

Value typed(std::string_view name) {
  return Object{{"type", name}};
}

// Pins a string to one value: "circle" gives {"type": "string", "enum": ["circle"]}. Union tags
// and documented names use it.
Value only(std::string_view text) {
  return Object{{"type", "string"}, {"enum", Array{text}}};
}

Value object_with(std::string_view key, Value schema) {
  return Object{{"type", "object"},
                {"properties", Object{{std::string(key), std::move(schema)}}},
                {"required", Array{key}}};
}

/// Keywords beside a reference are ignored, so the reference moves down a level. The boolean
/// schema `true` becomes the object that says nothing else.
void annotate(Value& schema, std::string_view keyword, Value value) {
  if (schema.is_bool()) schema = Object{};
  // {"$ref": R} becomes {"allOf": [{"$ref": R}]} and the keyword goes beside "allOf". A second
  // annotation finds no "$ref" at the top, so the wrapping happens once.
  if (schema.find("$ref")) schema = Object{{"allOf", Array{schema}}};
  schema.set(keyword, std::move(value));
}

Value described(Value schema, std::string_view description) {
  // Without a description the schema stays as it is, which keeps a bare reference from being
  // wrapped in "allOf" for nothing.
  if (!description.empty()) annotate(schema, "description", description);
  return schema;
}

// Creates the array on first use, so a keyword with nothing to list stays absent instead of
// appearing as [].
void append(Value& schema, std::string_view keyword, Value element) {
  Value* list = schema.find(keyword);
  (list ? *list : schema.set(keyword, Array{})).push_back(std::move(element));
}

/// Adds what `part` says about an object to what `schema` says about it.
void merge(Value& schema, const Value& part) {
  // `schema` must already have "properties", since the result of `find` is dereferenced unchecked;
  // `of_record` and `object_with` both put it there.
  for (const auto& [key, property] : part["properties"].members()) {
    schema.find("properties")->set(key, property);
  }
  for (const Value& key : part["required"].elements()) append(schema, "required", key);
  // Takes over a schema object, such as a flattened map brings, but not a boolean: `false` from a
  // part that denies unknown keys would also reject the keys of the enclosing object.
  if (part["additionalProperties"].is_object()) {
    schema.set("additionalProperties", part["additionalProperties"]);
  }
  // Each set of alternatives gets its own entry in "allOf", so two flattened unions both apply
  // instead of one overwriting the other.
  for (const char* keyword : {"oneOf", "anyOf"}) {
    if (part.find(keyword)) append(schema, "allOf", Object{{keyword, part[keyword]}});
  }
}

// `of_labels` asks this before it calls `of_alternative`, which dereferences the payload.
bool carries_nothing(const Variant& variant) {
  return !variant.payload || variant.payload->kind == Kind::Unit;
}

// Sorts views into `texts` and copies them to a new array at the end. Elements must all be
// strings. The order is by bytes, so ["name", "Id"] becomes ["Id", "name"].
Value sorted_texts(const Value& texts) {
  std::vector<std::string_view> sorted;
  for (const Value& text : texts.elements()) sorted.push_back(*text.as_string());
  std::ranges::sort(sorted);
  Array array;
  for (std::string_view text : sorted) array.push_back(text);
  return array;
}

/// "type" admits null as well. An enumeration does not list null, so it goes into an "anyOf".
Value with_null_type(Value schema) {
  // `true` admits null already. `false` admits nothing, so with null added it admits null alone.
  if (auto admits_all = schema.as_bool()) return *admits_all ? schema : typed("null");
  if (schema.members().empty()) return schema;

  Value* type = schema.find("type");
  // A reference has no "type" and takes this path too: {"anyOf": [{"$ref": R}, {"type": "null"}]}.
  if (schema.find("enum") || !type || !(type->is_string() || type->is_array())) {
    return Object{{"anyOf", Array{std::move(schema), typed("null")}}};
  }
  // {"type": "string"} becomes {"type": ["string", "null"]}; a list of types gains "null" unless
  // it has it already.
  if (type->is_string()) {
    *type = Array{*type, "null"};
  } else if (std::ranges::count(type->elements(), Value("null")) == 0) {
    type->push_back("null");
  }
  return schema;
}

}  // namespace

// Draft 7 is what the member defaults describe. Under OpenAPI an optional string becomes {"type":
// "string", "nullable": true}.
SchemaSettings SchemaSettings::of(Dialect dialect) {
  if (dialect == Dialect::Draft7) return {};
  return {.null_type = false, .nullable = true, .definitions = "#/components/schemas/"};
}

SchemaSettings SchemaSettings::data_model() {
  return {.required_by_name = true, .real_bounds = true, .any_as_true = true};
}

// uint8_t gives {"type": "integer", "format": "uint8", "minimum": 0}. `of_field` looks for that
// "minimum" when it raises the bound of a nonzero field.
Value Schemas::of_scalar(const Type& type, std::string_view name) const {
  Value schema = typed(name);
  if (!type.format.empty()) schema.set("format", type.format);
  if (type.kind == Kind::Unsigned) {
    schema.set("minimum", settings_.real_bounds ? Value::real(0) : Value::natural(0));
  }
  return schema;
}

// A type is identified by the address of its table, so asking again returns the same name. Three
// types named "Event" become "Event", "Event2" and "Event3"; a suffixed name that is already taken
// is skipped. Returned by value because `names_` may reallocate while the caller still needs the
// name.
std::string Schemas::name_of(const Type& type) {
  for (const auto& [named, name] : names_) {
    if (named == &type) return name;
  }
  std::string name(type.rules.name);
  auto is_taken = [&] {
    return std::ranges::any_of(names_, [&](const auto& entry) { return entry.second == name; });
  };
  for (int suffix = 2; is_taken(); ++suffix) name = fmt::format("{}{}", type.rules.name, suffix);
  return names_.emplace_back(&type, std::move(name)).second;
}

Value Schemas::use(const Type& type) {
  std::string_view name = type.rules.name;
  // A type without a name, or with a qualified one, gets no definition and is spelled out wherever
  // it is used.
  if (name.empty() || name.contains("::")) return define(type);
  // `building_` is a stack of the types being spelled out. A type met again inside its own schema
  // falls through to a definition and a reference, which ends the recursion.
  if (settings_.in_place && std::ranges::count(building_, &type) == 0) {
    building_.push_back(&type);
    Value schema = define(type);
    building_.pop_back();
    return schema;
  }

  const std::string defined_as = name_of(type);
  if (!definitions_.contains(defined_as)) {
    // Entered first, so that a type that holds its own kind finds itself.
    definitions_.set(defined_as, Value::boolean(false));
    // Built apart and stored afterwards, because `define` can add further definitions to the same
    // object in the meantime.
    Value definition = define(type);
    definitions_.set(defined_as, std::move(definition));
  }
  return Object{{"$ref", fmt::format("{}{}", settings_.definitions, defined_as)}};
}

// A schema function in the rules replaces the one derived from the kind; the description is added
// in either case.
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
      return settings_.any_as_true ? Value::boolean(true) : Object{};
    case Kind::Custom:
      return Object{};
    case Kind::Optional:
      // An optional of an optional leaves null to the inner one, so it is admitted once.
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
      return of_labels(type);
    case Kind::Record:
      return type.rules.one_key ? of_one_key(type) : of_record(type);
    case Kind::Newtype:
      return use(*type.fields[0].type);
    case Kind::Union:
      return of_union(type);
  }
  std::unreachable();
}

// With both settings on, the null type goes in first. For a reference under OpenAPI the result is
// {"allOf": [{"$ref": R}], "nullable": true}.
Value Schemas::nullable(Value schema) const {
  if (settings_.null_type) schema = with_null_type(std::move(schema));
  if (settings_.nullable) annotate(schema, "nullable", true);
  return schema;
}

Value Schemas::of_tuple(const Type& type) {
  Value items = Array{};
  for (const Type* element : type.elements) items.push_back(use(*element));

  // Elements that share one table need a single item schema: a pair of int32_t gives that schema
  // with "minItems" and "maxItems" 2. Otherwise "items" lists one schema per position. The tuple
  // must have at least one element, as the first is read here.
  if (std::ranges::count(type.elements, type.elements[0]) == std::ssize(type.elements)) {
    items = items[0];
  } else if (!settings_.null_type) {
    // OpenAPI 3.0 has no array of item schemas.
    items = Object{{"anyOf", items}};
  }
  size_t size = type.elements.size();
  return Object{{"type", "array"}, {"items", items}, {"minItems", size}, {"maxItems", size}};
}

/// The schema of something that shares its object with others, spelled out in place.
Value Schemas::of_shared(const Type& type) {
  // Uses `define`, not `use`, because `merge` needs the members themselves and a reference would
  // hide them. Wrappers are peeled off first. An optional part passes on its properties without
  // "required", since all of them may be absent together.
  if (type.kind == Kind::Newtype) return of_shared(*type.fields[0].type);
  if (type.kind == Kind::Box) return of_shared(*type.element);
  if (type.kind != Kind::Optional) return define(type);
  return Object{{"properties", of_shared(*type.element)["properties"]}};
}

Value Schemas::of_field(const Field& field, AnyRef defaults) {
  using SchemaDefault = Field::SchemaDefault;
  Value schema = use(*field.type);
  // Raises the 0 of an unsigned type to 1. A signed type has no "minimum" here and stays
  // unchanged, as a lower bound cannot express "not zero".
  if (field.is_nonzero && schema.find("minimum")) {
    schema.set("minimum", settings_.real_bounds ? Value::real(1) : Value::natural(1));
  }
  if (field.has_bounds) {
    auto bound = [&](uint32_t n) {
      return settings_.real_bounds ? Value::real(n) : Value::natural(n);
    };
    // Comes after the nonzero step, so explicit bounds replace its minimum.
    schema.set("minimum", bound(field.schema_minimum));
    schema.set("maximum", bound(field.schema_maximum));
  }
  if (!field.schema_format.empty()) annotate(schema, "format", field.schema_format);

  // Null is a default only of what may be absent, which a record may leave out when writing.
  bool is_optional = field.type->kind == Kind::Optional;
  bool is_shown = field.schema_defaulting == SchemaDefault::Always;
  bool by_presence = field.schema_defaulting == SchemaDefault::ByPresence &&
                     field.presence == Field::Presence::Defaulted;
  // `Always` shows the default regardless. `ByPresence` needs a defaulted field that is optional
  // or that the default record would actually write.
  if (is_shown || (by_presence && (is_optional || is_written(field, defaults)))) {
    AnyRef initial = member(field, defaults.object());
    bool is_exact = defaults.type().rules.exact_f32;
    // Follows the record's own float rule, as the writer does, so the default reads as the record
    // would be written: 0.1f as 0.1 unless `exact_f32` is set.
    Value value = to_value(initial, is_exact ? Floats::Exact : Floats::Shortest);
    // A null default of a field that is not optional is dropped unless the field asks for it
    // always.
    if (!value.is_null() || is_shown || is_optional) annotate(schema, "default", std::move(value));
  }
  return described(std::move(schema), field.description);
}

// `defaults` has to outlive the loop, because the fields read their initial values out of it.
// "properties" starts empty rather than absent, since `merge` and the loop dereference it.
Value Schemas::of_record(const Type& type) {
  DefaultRecord defaults(type);
  Value schema = Object{{"type", "object"}, {"properties", Object{}}};
  if (type.rules.deny_unknown) schema.set("additionalProperties", false);

  for (const Field& field : type.fields) {
    if (field.is_unpublished) continue;
    if (field.is_flattened) {
      merge(schema, of_shared(*field.type));
      continue;
    }
    schema.find("properties")->set(field.key, of_field(field, defaults.ref()));
    // A defaulted field counts as required only when it is listed so explicitly.
    if (field.presence == Field::Presence::Required || field.is_listed_required) {
      append(schema, "required", field.key);
    }
  }
  // Sorted after the loop, so that keys merged from flattened fields take part.
  if (settings_.required_by_name && schema.find("required")) {
    schema.set("required", sorted_texts(schema["required"]));
  }
  return schema;
}

// One object per field, with that field's key required. The optional is stripped: in the
// alternative where the key is present it holds a value, so null is not admitted on its account.
Value Schemas::of_one_key(const Type& type) {
  Array choices;
  for (const Field& field : type.fields) {
    const Type& held = field.type->kind == Kind::Optional ? *field.type->element : *field.type;
    Value member = described(use(held), field.description);
    choices.push_back(described(object_with(field.key, member), field.description));
  }
  return Object{{"anyOf", choices}};
}

// The payload pointer must not be null. For a variant "a" with payload schema P, untagged gives P
// and external {"a": P}. Internal puts the tag among P's own members, and the remaining tagging
// puts P under the content key beside the tag.
Value Schemas::of_alternative(const Type& one_of, const Variant& alternative) {
  const Rules& rules = one_of.rules;
  const Type& payload = *alternative.payload;
  bool is_unit = payload.kind == Kind::Unit;

  if (rules.tagging == Tagging::Untagged) return use(payload);
  if (rules.tagging == Tagging::External) {
    Value schema = object_with(alternative.wire, use(payload));
    schema.set("additionalProperties", false);
    return schema;
  }

  Value schema = object_with(rules.tag, only(alternative.wire));
  // Leaves just the tag, so there is no content key and nothing to sort.
  if (is_unit) return schema;
  bool is_internal = rules.tagging == Tagging::Internal;
  merge(schema, is_internal ? of_shared(payload) : object_with(rules.content, use(payload)));
  if (settings_.required_by_name) schema.set("required", sorted_texts(schema["required"]));
  return schema;
}

Value Schemas::of_union(const Type& type) {
  if (type.rules.tagging == Tagging::External) return of_labels(type);

  Array choices;
  for (const Variant& alternative : type.variants) {
    choices.push_back(described(of_alternative(type, alternative), alternative.description));
  }
  // A tag value matches one alternative, which suits "oneOf". Untagged payloads may overlap, and a
  // value that fits two of them would fail "oneOf".
  return Object{{type.rules.tagging == Tagging::Untagged ? "anyOf" : "oneOf", choices}};
}

/// An enumeration, or an externally tagged union: the names without data or description share one
/// string enumeration, which comes first; then each documented name, then each alternative with
/// data, all in the table's order.
Value Schemas::of_labels(const Type& type) {
  // With plain names A and B, a documented C and a D with data, "oneOf" holds the enumeration of A
  // and B, then C, then D. If all names are plain, the enumeration is returned without "oneOf".
  Value plain = typed("string");
  size_t plain_count = 0;
  for (const Variant& variant : type.variants) {
    if (!variant.description.empty() || !carries_nothing(variant)) continue;
    append(plain, "enum", variant.wire);
    ++plain_count;
  }
  if (plain_count == type.variants.size()) return plain;

  Value schema = Object{};
  if (plain_count > 0) append(schema, "oneOf", plain);
  for (const Variant& variant : type.variants) {
    if (variant.description.empty() || !carries_nothing(variant)) continue;
    append(schema, "oneOf", described(only(variant.wire), variant.description));
  }
  for (const Variant& variant : type.variants) {
    if (carries_nothing(variant)) continue;
    append(schema, "oneOf", described(of_alternative(type, variant), variant.description));
  }
  return schema;
}

Value schema_of(const Type& type, const SchemaSettings& settings) {
  Schemas schemas(settings);
  // `define` spells the root out. A root that contains itself by name therefore also appears among
  // the definitions.
  Value root = schemas.define(type);
  // Has to precede the title: a root that is a bare reference or `true` becomes an ordinary object
  // here, to which `set` can then add.
  annotate(root, "$schema", "http://json-schema.org/draft-07/schema#");
  if (!type.rules.name.empty()) root.set("title", type.rules.name);
  if (schemas.definitions().empty()) return root;

  // "#/components/schemas/" puts them at root.components.schemas.
  std::string_view path = settings.definitions;
  // Drops the leading "#/", so "#/components/schemas/" leaves "components/schemas". The `min`
  // covers a setting shorter than two characters.
  path.remove_prefix(std::min<size_t>(2, path.size()));
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) path = "definitions";
  Value* place = &root;
  for (std::string_view step : split(path, "/")) {
    // Descends into an object that is already there and creates the missing ones, so other members
    // along the path survive.
    Value* inner = place->find(step);
    place = inner ? inner : &place->set(step, Object{});
  }
  *place = schemas.definitions();
  return root;
}

}  // namespace corvel::record
