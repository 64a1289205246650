// The lists of the store's record types, one for each store library, which the model's generic
// test walks: every type's schema must be valid and its written sample must pass it.
//
// A library lists a type in its record_types.cpp with one line:
//
//   listed<ControlPlanePolicy>("ControlPlanePolicy"),
//   listed<Realization, sample_realization>("Realization"),   // where T{} is no fair sample
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {

struct RecordType {
  std::string_view name;
  record::Value (*schema)();
  /// The JSON of a sample value.
  std::string (*sample)();
  /// The JSON read as the type and written again.
  Result<std::string> (*reread)(std::string_view json);
};

template <record::Describable T>
T default_sample() {
  return T{};
}

template <record::Describable T, T (*make)() = default_sample<T>>
constexpr RecordType listed(std::string_view name) {
  return {name, [] { return record::schema_of<T>(record::SchemaSettings::data_model()); },
          [] { return record::to_json(make()); },
          [](std::string_view json) -> Result<std::string> {
            return record::to_json(TRY(record::from_json<T>(json)));
          }};
}

std::span<const RecordType> base_record_types();

}  // namespace corvel::store
