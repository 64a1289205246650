#include "corvel-record/sink.hpp"

#include <charconv>
#include <cmath>

#include "corvel-base/number.hpp"
#include "corvel-record/inspect.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {
namespace {

using detail::as;

/// 0.1f as 0.1, where a cast would give 0.10000000149011612.
double widen(float value) {
  char digits[32];
  char* end = std::to_chars(digits, std::end(digits), value).ptr;
  double wide = value;
  std::from_chars(digits, end, wide);
  return wide;
}

void write_real(double value, Sink& sink) {
  std::isfinite(value) ? sink.real(value) : sink.null();
}

void write_key(AnyRef key, Sink& sink) {
  if (auto* text = key.get_if<std::string>()) return sink.key(*text);

  Value value = to_value(key);
  value.is_string() ? sink.key(*value.as_string()) : sink.key(value.to_string());
}

void write_members(AnyRef value, Sink& sink);

void write_object(AnyRef value, Sink& sink) {
  sink.begin_object();
  write_members(value, sink);
  sink.end_object();
}

void write_list(AnyRef value, Sink& sink) {
  sink.begin_list();
  for_each_element(value, [&](AnyRef element) { write(element, sink); });
  sink.end_list();
}

void write_json(const Value& value, Sink& sink) {
  if (auto text = value.as_string()) return sink.text(*text);
  if (auto* object = value.as_object()) return write_object(*object, sink);
  if (auto* array = value.as_array()) return write_list(*array, sink);
  if (auto flag = value.as_bool()) return sink.boolean(*flag);
  if (auto natural = value.as_u64()) return sink.natural(*natural);
  if (auto integer = value.as_i64()) return sink.integer(*integer);
  if (auto real = value.as_double()) return sink.real(*real);
  sink.null();
}

void write_fields(AnyRef record, Sink& sink) {
  for (const Field& field : record.type().fields) {
    AnyRef value = member(field, record.object());
    if (field.is_flattened) {
      write_members(value, sink);
    } else if (is_written(field, record)) {
      sink.key(field.key);
      write(value, sink);
    }
  }
}

void write_alternative(AnyRef one_of, Sink& sink) {
  const Rules& rules = one_of.type().rules;
  AnyRef payload = payload_of(one_of);
  if (rules.tagging == Tagging::Untagged) return write_members(payload, sink);
  if (rules.tagging == Tagging::External) {
    sink.key(tag_of(one_of));
    return write(payload, sink);
  }

  sink.key(rules.tag);
  sink.text(tag_of(one_of));
  if (rules.tagging == Tagging::Internal) return write_members(payload, sink);
  if (payload.type().kind != Kind::Unit) {
    sink.key(rules.content);
    write(payload, sink);
  }
}

/// The members of whatever is written as an object, without the braces.
void write_members(AnyRef wrapped, Sink& sink) {
  AnyRef value = unwrapped(wrapped);
  switch (value.type().kind) {
    case Kind::Record:
      return write_fields(value, sink);
    case Kind::Union:
      return write_alternative(value, sink);
    case Kind::Map:
      return for_each_entry(value, [&](AnyRef key, AnyRef entry) {
        write_key(key, sink);
        write(entry, sink);
      });
    case Kind::Json:
    case Kind::Custom:
      return write_members(to_value(value).members(), sink);
    default:
      return;
  }
}

void write_union(AnyRef one_of, Sink& sink) {
  Tagging tagging = one_of.type().rules.tagging;
  AnyRef payload = payload_of(one_of);
  if (tagging == Tagging::Untagged) return write(payload, sink);
  if (tagging == Tagging::External && payload.type().kind == Kind::Unit) {
    return sink.text(tag_of(one_of));
  }
  if (tagging == Tagging::External && payload.type().kind == Kind::Record &&
      sink.label_next_object(tag_of(one_of))) {
    return write_object(payload, sink);
  }
  write_object(one_of, sink);
}

}  // namespace

void write(AnyRef value, Sink& sink) {
  const Type& type = value.type();
  const void* object = value.object();
  switch (type.kind) {
    case Kind::Unit:
      return sink.null();
    case Kind::Boolean:
      return sink.boolean(as<bool>(object));
    case Kind::Signed:
      return sink.integer(load_signed(value));
    case Kind::Unsigned:
      return sink.natural(load_unsigned(value));
    case Kind::Real:
      if (type.size == sizeof(float)) return write_real(widen(as<float>(object)), sink);
      return write_real(as<double>(object), sink);
    case Kind::String:
      return sink.text(as<std::string>(object));
    case Kind::Text:
      return sink.text(type.access.print(object));
    case Kind::Enum:
      return sink.text(variant_of(value).wire);
    case Kind::Json:
      return write_json(as<Value>(object), sink);
    case Kind::Custom:
      return write_json(type.access.write(object), sink);
    case Kind::Optional:
    case Kind::Box:
    case Kind::Newtype: {
      AnyRef inner = unwrapped(value);
      return inner.type().kind == Kind::Optional ? sink.null() : write(inner, sink);
    }
    case Kind::List:
    case Kind::Set:
    case Kind::Tuple:
      return write_list(value, sink);
    case Kind::Map:
    case Kind::Record:
      return write_object(value, sink);
    case Kind::Union:
      return write_union(value, sink);
  }
}

std::string real_text(double finite) {
  double magnitude = std::abs(finite);
  bool is_plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);

  char digits[40];
  auto format = is_plain ? std::chars_format::fixed : std::chars_format::scientific;
  std::string text(digits, std::to_chars(digits, std::end(digits), finite, format).ptr);
  if (is_plain) return text.contains('.') ? text : text + ".0";

  // The exponent loses its plus sign and its padding.
  size_t exponent = text.find('e') + 1;
  return fmt::format("{}{}", text.substr(0, exponent), *parse_int<int>(text.substr(exponent)));
}

}  // namespace corvel::record
