/*
 * Looks inside a value through its type table: elements by position, record members by their
 * written key, and a union's tag.
 */
#include "corvel-record/any_ref.hpp"

#include "corvel-record/inspect.hpp"

namespace corvel::record {

size_t AnyRef::size() const {
  return type_->kind == Kind::List ? type_->access.count(object_) : type_->elements.size();
}

AnyRef AnyRef::operator[](size_t index) const {
  // A list has one element type for all positions, a tuple one for each. The index is not checked
  // here.
  const Type* element = type_->kind == Kind::List ? type_->element : type_->elements[index];
  return {*element, type_->access.at(object_, index)};
}

std::optional<AnyRef> AnyRef::field(std::string_view key) const {
  AnyRef record = unwrapped(*this);
  for (const Field& field : record.type().fields) {
    AnyRef value = member(field, record.object());
    // A miss inside a flattened record does not end the search; the fields after it are still
    // tried.
    if (field.is_flattened) {
      if (auto found = value.field(key)) return found;
    } else if (field.key == key && is_written(field, record)) {
      return value;
    }
  }
  return std::nullopt;
}

std::string_view tag_of(AnyRef one_of) {
  return variant_of(one_of).wire;
}

}  // namespace corvel::record
