#include "corvel-record/debug.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/inspect.hpp"
#include "corvel-record/json.hpp"

namespace corvel::record {
namespace {

constexpr std::string_view MASK = "\"<redacted>\"";

/// An alternative goes by its own name, without its union's.
std::string_view short_name(const Type& type) {
  auto halves = rsplit_once(type.rules.name, "::");
  return halves ? halves->second : type.rules.name;
}

std::string masked(AnyRef value) {
  if (value.type().kind != Kind::Optional) return std::string(MASK);
  return is_empty(value) ? "None" : fmt::format("Some({})", MASK);
}

std::string of_record(AnyRef record) {
  const Type& type = record.type();
  if (type.fields.empty()) return std::string(short_name(type));

  auto of_field = [&](const Field& field) {
    AnyRef value = member(field, record.object());
    return fmt::format("{}: {}", field.key, field.is_secret ? masked(value) : to_debug(value));
  };
  return fmt::format("{} {{ {} }}", short_name(type), join(type.fields, ", ", of_field));
}

std::string of_union(AnyRef one_of) {
  std::string_view name = variant_of(one_of).name;
  AnyRef payload = payload_of(one_of);
  if (payload.type().kind == Kind::Unit) return std::string(name);

  bool shows_name = payload.type().rules.name.contains("::");
  return shows_name ? to_debug(payload) : fmt::format("{}({})", name, to_debug(payload));
}

std::string of_container(AnyRef container, std::string_view brackets) {
  std::vector<std::string> items;
  if (container.type().kind == Kind::Map) {
    for_each_entry(container, [&](AnyRef key, AnyRef value) {
      items.push_back(fmt::format("{}: {}", to_debug(key), to_debug(value)));
    });
  } else {
    for_each_element(container, [&](AnyRef element) { items.push_back(to_debug(element)); });
  }
  return fmt::format("{}{}{}", brackets[0], join(items, ", "), brackets[1]);
}

}  // namespace

std::string to_debug(AnyRef value) {
  const Type& type = value.type();
  const void* object = value.object();
  if (type.rules.is_secret) return std::string(MASK);
  if (type.rules.debug) return type.rules.debug(object);

  switch (type.kind) {
    case Kind::String:
      return quote(detail::as<std::string>(object));
    case Kind::Text:
      return type.access.print(object);
    case Kind::Enum:
      return std::string(variant_of(value).name);
    case Kind::Optional: {
      const void* inner = type.access.at(object, 0);
      return inner ? fmt::format("Some({})", to_debug({*type.element, inner})) : "None";
    }
    case Kind::Box:
      return to_debug({*type.element, type.access.at(object, 0)});
    case Kind::List:
      return of_container(value, "[]");
    case Kind::Tuple:
      return of_container(value, "()");
    case Kind::Set:
    case Kind::Map:
      return of_container(value, "{}");
    case Kind::Record:
      return of_record(value);
    case Kind::Newtype:
      return fmt::format("{}({})", short_name(type), to_debug(member(type.fields[0], object)));
    case Kind::Union:
      return of_union(value);
    default:
      // JSON leaves U+007F to U+009F as they are.
      return scrub(to_json(value));
  }
}

}  // namespace corvel::record
