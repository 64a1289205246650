// Looking into a value through its table: what the engine's readers and writers share.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-record/any_ref.hpp"

namespace corvel::record {

class Value;

inline void* place_of(const Field& field, void* record) {
  return static_cast<char*>(record) + field.offset;
}

inline AnyRef member(const Field& field, const void* record) {
  return {*field.type, static_cast<const char*>(record) + field.offset};
}

/// Integers of any width, and enumerations.
uint64_t load_unsigned(AnyRef value);
int64_t load_signed(AnyRef value);
void store_integer(const Type& type, void* object, uint64_t bits);

/// The member that an enumeration is, or the alternative that a union holds.
const Variant& variant_of(AnyRef value);
AnyRef payload_of(AnyRef one_of);

/// What lies inside newtypes, boxes and present optionals. An absent optional stays as it is.
AnyRef unwrapped(AnyRef value);

/// Absent, null, false, zero or without content.
bool is_empty(AnyRef value);

/// Whether the writers put out this member of `record`.
bool is_written(const Field& field, AnyRef record);

bool has_array_form(const Type& type);

/// `to_value` of something that a record holds, with the record's way of widening floats.
Value to_value(AnyRef value, Floats floats);

/// Calls `visit(AnyRef)` for each element of a list, set or tuple.
template <class Visit>
void for_each_element(AnyRef value, Visit visit) {
  const Type& type = value.type();
  if (type.kind == Kind::Set) {
    auto typed = [&](const void* element) { visit(AnyRef(*type.element, element)); };
    auto call = [](void* context, const void*, const void* element) {
      detail::as<decltype(typed)>(context)(element);
    };
    type.access.each(value.object(), call, &typed);
    return;
  }
  for (size_t i = 0, size = value.size(); i < size; ++i) visit(value[i]);
}

/// Calls `visit(AnyRef key, AnyRef value)` for each entry of a map.
template <class Visit>
void for_each_entry(AnyRef map, Visit visit) {
  const Type& type = map.type();
  auto typed = [&](const void* key, const void* value) {
    visit(AnyRef(*type.key, key), AnyRef(*type.element, value));
  };
  auto call = [](void* context, const void* key, const void* value) {
    detail::as<decltype(typed)>(context)(key, value);
  };
  type.access.each(map.object(), call, &typed);
}

/// A record of the given type as its initialisers make it.
class DefaultRecord {
 public:
  explicit DefaultRecord(const Type& type);
  DefaultRecord(const DefaultRecord&) = delete;
  DefaultRecord& operator=(const DefaultRecord&) = delete;
  ~DefaultRecord();

  AnyRef ref() const { return {type_, storage_}; }

 private:
  const Type& type_;
  void* storage_;
};

}  // namespace corvel::record
