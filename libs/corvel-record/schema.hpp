// JSON Schema from the tables. Every named type is one definition, referred to wherever it is used.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-record/type_of.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {

enum class Dialect {
  Draft7,    ///< "#/definitions/X"; null is one more type.
  OpenApi3,  ///< "#/components/schemas/X"; null is allowed by `nullable`.
};

/// What the tables leave to the document: how null is admitted, where definitions live, and the
/// spelling of a few forms.
struct SchemaSettings {
  /// An optional value admits null by one more type ("type": ["string", "null"], or an "anyOf"
  /// with {"type": "null"}), by "nullable": true, or both.
  bool null_type = true;
  bool nullable = false;
  /// Named types are spelled out where they are used, but for one that holds its own kind.
  bool in_place = false;
  /// What begins every "$ref"; `schema_of` puts the definitions at that place of the document.
  std::string_view definitions = "#/definitions/";
  /// "required" in ascending byte order instead of the table's.
  bool required_by_name = false;
  /// "minimum" as the floating-point number 0.0 instead of the integer 0.
  bool real_bounds = false;
  /// Any JSON value as the boolean schema `true`, instead of {}. Not in OpenAPI 3.0.
  bool any_as_true = false;

  static SchemaSettings of(Dialect dialect);

  /// The form in which the control plane publishes the records of its data model.
  static SchemaSettings data_model();
};

/// Collects the definitions of one document.
class Schemas {
 public:
  explicit Schemas(Dialect dialect) : Schemas(SchemaSettings::of(dialect)) {}
  explicit Schemas(SchemaSettings settings) : settings_(settings) {}

  /// The schema to write where the type is used: for a named type, a reference.
  Value use(const Type& type);

  /// The schema of the type itself, never a reference to it.
  Value define(const Type& type);

  /// Every named type met so far. Two types of one name are told apart by a suffix, 2, 3 and on,
  /// in the order in which they were met.
  const Object& definitions() const { return definitions_; }

 private:
  std::string name_of(const Type& type);
  Value of_kind(const Type& type);
  Value nullable(Value schema) const;
  Value of_scalar(const Type& type, std::string_view name) const;
  Value of_tuple(const Type& type);
  Value of_shared(const Type& type);
  Value of_field(const Field& field, AnyRef defaults);
  Value of_record(const Type& type);
  Value of_one_key(const Type& type);
  Value of_alternative(const Type& one_of, const Variant& alternative);
  Value of_union(const Type& type);
  Value of_labels(const Type& type);

  SchemaSettings settings_;
  Object definitions_;
  /// The name under which each named type is defined.
  std::vector<std::pair<const Type*, std::string>> names_;
  /// The named types whose schemas are being built, spelled out in place.
  std::vector<const Type*> building_;
};

/// A whole draft-07 document with the type at its root.
Value schema_of(const Type& type, const SchemaSettings& settings = {});

template <Describable T>
Value schema_of(const SchemaSettings& settings = {}) {
  return schema_of(*type_of<T>, settings);
}

}  // namespace corvel::record
