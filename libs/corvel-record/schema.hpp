// JSON Schema from the tables. Every named type is one definition, referred to wherever it is used.
#pragma once

#include <string>

#include "corvel-record/type_of.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {

enum class Dialect {
  Draft7,    ///< "#/definitions/X"; null is one more type.
  OpenApi3,  ///< "#/components/schemas/X"; null is allowed by `nullable`.
};

/// Collects the definitions of one document.
class Schemas {
 public:
  explicit Schemas(Dialect dialect) : dialect_(dialect) {}

  /// The schema to write where the type is used: for a named type, a reference.
  Value use(const Type& type);

  /// The schema of the type itself, never a reference to it.
  Value define(const Type& type);

  /// Every named type met so far.
  const Object& definitions() const { return definitions_; }

 private:
  Value of_kind(const Type& type);
  Value nullable(Value schema) const;
  Value of_tuple(const Type& type);
  Value of_shared(const Type& type);
  Value of_field(const Field& field, AnyRef defaults);
  Value of_record(const Type& type);
  Value of_one_key(const Type& type);
  Value of_alternative(const Type& one_of, const Variant& alternative);
  Value of_union(const Type& type);

  Dialect dialect_;
  Object definitions_;
};

/// A whole draft-07 document with the type at its root.
Value schema_of(const Type& type);

template <Describable T>
Value schema_of() {
  return schema_of(*type_of<T>);
}

}  // namespace corvel::record
