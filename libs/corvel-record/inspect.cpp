/*
 * Answers questions about a value whose C++ type is known only through its `Type` table. An
 * `AnyRef` brings the table and the object together; the functions look at `kind` and then reach
 * the object through field offsets or the table's `access` functions. `is_written` rests on the
 * rest: it finds the member, then asks `is_empty` or compares it with the same member of a
 * `DefaultRecord`.
 */
#include "corvel-record/inspect.hpp"

#include <bit>
#include <cstring>

#include "corvel-record/value.hpp"

namespace corvel::record {

using detail::as;

// An integer of any width is then the first bytes of a 64-bit one.
static_assert(std::endian::native == std::endian::little);

uint64_t load_unsigned(AnyRef value) {
  uint64_t bits = 0;
  // The size may be at most 8. Bytes that are not copied stay zero, so a one-byte -1 reads as 255
  // here.
  std::memcpy(&bits, value.object(), value.type().size);
  return bits;
}

int64_t load_signed(AnyRef value) {
  unsigned unused_bits = 64 - 8 * value.type().size;
  // The left shift brings the sign bit to the top and the right shift copies it down: a one-byte
  // 0xFF is moved by 56 bits and comes back as -1.
  return static_cast<int64_t>(load_unsigned(value) << unused_bits) >> unused_bits;
}

void store_integer(const Type& type, void* object, uint64_t bits) {
  // Only the low bytes are kept, without a range check: 300 stored in one byte leaves 44.
  std::memcpy(object, &bits, type.size);
}

const Variant& variant_of(AnyRef value) {
  const Type& type = value.type();
  bool is_enum = type.kind == Kind::Enum;
  // An enumeration's number is itself the index, so its table must list the variants in the order
  // 0, 1, 2 and on. For a union, `count` gives the index.
  return type.variants[is_enum ? load_unsigned(value) : type.access.count(value.object())];
}

AnyRef payload_of(AnyRef one_of) {
  const Variant& held = variant_of(one_of);
  return {*held.payload, held.get(one_of.object())};
}

AnyRef unwrapped(AnyRef value) {
  const Type& type = value.type();
  if (type.kind == Kind::Newtype) return unwrapped(member(type.fields[0], value.object()));
  if (type.kind != Kind::Optional && type.kind != Kind::Box) return value;

  const void* inner = type.access.at(value.object(), 0);
  return inner ? unwrapped({*type.element, inner}) : value;
}

bool is_empty(AnyRef value) {
  const Type& type = value.type();
  const void* object = value.object();
  switch (type.kind) {
    case Kind::Boolean:
      return !as<bool>(object);
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Real:
      // The bits are compared, not the number, so a real of -0.0 is not empty.
      return load_unsigned(value) == 0;
    case Kind::String:
      return as<std::string>(object).empty();
    case Kind::Text:
      return type.access.print(object).empty();
    case Kind::Json:
      return as<Value>(object).is_null();
    case Kind::Optional:
      return type.access.at(object, 0) == nullptr;
    case Kind::List:
    case Kind::Set:
    case Kind::Map:
      return type.access.count(object) == 0;
    case Kind::Newtype:
      return is_empty(member(type.fields[0], object));
    default:
      // Records, enumerations and boxes end here, whatever they contain.
      return false;
  }
}

bool is_written(const Field& field, AnyRef record) {
  AnyRef value = member(field, record.object());
  const Type& type = *field.type;
  switch (field.writing) {
    case Field::Writing::Always:
      return true;
    case Field::Writing::UnlessEmpty:
      return !is_empty(value);
    case Field::Writing::UnlessDefault: {
      DefaultRecord defaults(record.type());
      return !equal(type, value.object(), member(field, defaults.ref().object()).object());
    }
    case Field::Writing::ByRecord: {
      if (type.kind != Kind::Optional) return true;
      // With an optional inside an optional, only the outer absence leaves the member out; a
      // present outer one with nothing inside is still written.
      bool is_tristate = type.element->kind == Kind::Optional;
      return !((record.type().rules.omit_absent || is_tristate) && is_empty(value));
    }
  }
  std::unreachable();
}

bool has_array_form(const Type& type) {
  return type.kind == Kind::Record && !type.rules.object_only && !type.has_flattened;
}

// The table is kept by reference and must outlive this object.
DefaultRecord::DefaultRecord(const Type& type) : type_(type), storage_(::operator new(type.size)) {
  type_.access.construct(storage_);
}

DefaultRecord::~DefaultRecord() {
  type_.access.destroy(storage_);
  ::operator delete(storage_);
}

}  // namespace corvel::record
