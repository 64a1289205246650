/*
 * Walks a value along its type table and reports it to a Sink as a sequence of events.
 * `Writer::write` dispatches on the kind; whatever is written as an object passes through `object`
 * for the braces and `members` for the contents. That split lets flattened fields and tagged
 * payloads add their members to an object already open. The float rule in force is state of the
 * walk, which `record` replaces and restores. `real_text` stands apart and spells a finite number
 * as text.
 */
#include "corvel-record/sink.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "corvel-base/number.hpp"
#include "corvel-record/inspect.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {
namespace {

using detail::as;

/// 0.1f as 0.1, where a cast would give 0.10000000149011612.
double widen(float value) {
  // Prints the shortest digits that identify the float and reads them back as a double. `wide`
  // starts as the plain cast, which remains if the parser stores nothing.
  char digits[32];
  char* end = std::to_chars(digits, std::end(digits), value).ptr;
  double wide = value;
  std::from_chars(digits, end, wide);
  return wide;
}

/// One walk over a value. Each record decides how the floats among its own members are widened;
/// a record inside it decides for its own.
class Writer {
 public:
  Writer(Sink& sink, Floats floats) : sink_(sink), floats_(floats) {}

  void write(AnyRef value);

 private:
  // JSON has no infinity or NaN, so both are written as null.
  void real(double value) { std::isfinite(value) ? sink_.real(value) : sink_.null(); }
  void key(AnyRef key);
  void object(AnyRef value);
  void list(AnyRef value);
  void json(const Value& value);
  void record(AnyRef record);
  void fields(AnyRef record);
  void alternative(AnyRef one_of);
  void members(AnyRef wrapped);
  void one_of(AnyRef one_of);

  Sink& sink_;
  Floats floats_;
};

void Writer::key(AnyRef key) {
  if (auto* text = key.get_if<std::string>()) return sink_.key(*text);

  // A key that is not a std::string is converted first. A string result is used as it is; other
  // values are spelled by `to_string`, since an object key must be text.
  Value value = to_value(key);
  value.is_string() ? sink_.key(*value.as_string()) : sink_.key(value.to_string());
}

void Writer::object(AnyRef value) {
  sink_.begin_object();
  members(value);
  sink_.end_object();
}

void Writer::list(AnyRef value) {
  sink_.begin_list();
  for_each_element(value, [&](AnyRef element) { write(element); });
  sink_.end_list();
}

void Writer::json(const Value& value) {
  if (auto text = value.as_string()) return sink_.text(*text);
  // Object and Array convert to references with tables of their own, so nested JSON goes through
  // the same code as typed maps and lists.
  if (auto* members = value.as_object()) return object(*members);
  if (auto* elements = value.as_array()) return list(*elements);
  if (auto flag = value.as_bool()) return sink_.boolean(*flag);
  // A nonnegative integer is reported as natural; what `as_u64` declines is tried as a signed
  // integer and then as a real.
  if (auto natural = value.as_u64()) return sink_.natural(*natural);
  if (auto integer = value.as_i64()) return sink_.integer(*integer);
  if (auto number = value.as_double()) return sink_.real(*number);
  sink_.null();
}

void Writer::record(AnyRef record) {
  // Restored below, so that fields after a nested record keep the outer rule. A flattened record
  // goes through `fields` instead and follows the record around it.
  Floats outer =
      std::exchange(floats_, record.type().rules.exact_f32 ? Floats::Exact : Floats::Shortest);
  object(record);
  floats_ = outer;
}

void Writer::fields(AnyRef record) {
  for (const Field& field : record.type().fields) {
    AnyRef value = member(field, record.object());
    // Tested before `is_written`, because a flattened field has no key of its own to leave out; an
    // empty one simply adds no members.
    if (field.is_flattened) {
      members(value);
    } else if (is_written(field, record)) {
      sink_.key(field.key);
      write(value);
    }
  }
}

// Writes into an object that is already open. An external unit alternative becomes a key with null
// here, where `one_of` would write a bare string.
void Writer::alternative(AnyRef one_of) {
  const Rules& rules = one_of.type().rules;
  AnyRef payload = payload_of(one_of);
  if (rules.tagging == Tagging::Untagged) return members(payload);
  if (rules.tagging == Tagging::External) {
    sink_.key(tag_of(one_of));
    return write(payload);
  }

  sink_.key(rules.tag);
  sink_.text(tag_of(one_of));
  if (rules.tagging == Tagging::Internal) return members(payload);
  // A unit payload leaves the tag alone, matching the schema, which has no content key for it.
  if (payload.type().kind != Kind::Unit) {
    sink_.key(rules.content);
    write(payload);
  }
}

/// The members of whatever is written as an object, without the braces.
void Writer::members(AnyRef wrapped) {
  AnyRef value = unwrapped(wrapped);
  switch (value.type().kind) {
    case Kind::Record:
      return fields(value);
    case Kind::Union:
      return alternative(value);
    case Kind::Map:
      return for_each_entry(value, [&](AnyRef name, AnyRef entry) {
        key(name);
        write(entry);
      });
    case Kind::Json:
    case Kind::Custom:
      // The temporary Value lives until the whole call returns, so its members stay valid during
      // the walk.
      return members(to_value(value).members());
    // An empty optional and a unit payload end here and add nothing.
    default:
      return;
  }
}

void Writer::one_of(AnyRef one_of) {
  Tagging tagging = one_of.type().rules.tagging;
  AnyRef payload = payload_of(one_of);
  if (tagging == Tagging::Untagged) return write(payload);
  if (tagging == Tagging::External && payload.type().kind == Kind::Unit) {
    return sink_.text(tag_of(one_of));
  }
  // The sink is asked last, and only for a record payload. If it takes the label, the record
  // follows without a wrapper; if not, `object` writes {"label": {...}}.
  if (tagging == Tagging::External && payload.type().kind == Kind::Record &&
      sink_.label_next_object(tag_of(one_of))) {
    return record(payload);
  }
  object(one_of);
}

void Writer::write(AnyRef value) {
  const Type& type = value.type();
  const void* object = value.object();
  switch (type.kind) {
    case Kind::Unit:
      return sink_.null();
    case Kind::Boolean:
      return sink_.boolean(as<bool>(object));
    case Kind::Signed:
      return sink_.integer(load_signed(value));
    case Kind::Unsigned:
      return sink_.natural(load_unsigned(value));
    case Kind::Real:
      if (type.size != sizeof(float)) return real(as<double>(object));
      return real(floats_ == Floats::Exact ? as<float>(object) : widen(as<float>(object)));
    case Kind::String:
      return sink_.text(as<std::string>(object));
    case Kind::Text:
      return sink_.text(type.access.print(object));
    case Kind::Enum:
      return sink_.text(variant_of(value).wire);
    case Kind::Json:
      return json(as<Value>(object));
    case Kind::Custom:
      return json(type.access.write(object));
    case Kind::Optional:
    case Kind::Box:
    case Kind::Newtype: {
      AnyRef inner = unwrapped(value);
      // Still Optional after unwrapping means that it is empty.
      return inner.type().kind == Kind::Optional ? sink_.null() : write(inner);
    }
    case Kind::List:
    case Kind::Set:
    case Kind::Tuple:
      return list(value);
    case Kind::Map:
      return this->object(value);
    case Kind::Record:
      return record(value);
    case Kind::Union:
      return one_of(value);
  }
}

}  // namespace

void write(AnyRef value, Sink& sink, Floats floats) {
  Writer(sink, floats).write(value);
}

// The argument must be finite. Zero and magnitudes from 1e-5 up to but not including 1e16 are
// written plainly, the rest with an exponent: 3 gives "3.0" and 1e16 gives "1e16". The added ".0"
// keeps a whole number recognizable as a real.
std::string real_text(double finite) {
  double magnitude = std::abs(finite);
  bool is_plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);

  char digits[40];
  auto format = is_plain ? std::chars_format::fixed : std::chars_format::scientific;
  std::string text(digits, std::to_chars(digits, std::end(digits), finite, format).ptr);
  if (is_plain) return text.contains('.') ? text : text + ".0";

  // The exponent loses its plus sign and its padding.
  size_t exponent = text.find('e') + 1;
  // `to_chars` writes at least two exponent digits and a sign, as in "1e+16" or "1.5e-07"; going
  // through an int gives "1e16" and "1.5e-7".
  return fmt::format("{}{}", text.substr(0, exponent), *parse_int<int>(text.substr(exponent)));
}

}  // namespace corvel::record
