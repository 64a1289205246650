/*
 * Writes a value as text by walking its type table. The function of picks a writer by the value's
 * kind, and the writers call it again for what they hold, so nesting follows the data. Bracketed
 * forms go through group, which alone decides between one line and many. Layout carries the depth
 * down: items are written with layout.inner(), while the group around them gets the layout itself,
 * or the closing bracket would be indented wrongly.
 */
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
  // The split is at the last "::", so "A::B::C" gives "C".
  auto halves = rsplit_once(type.rules.name, "::");
  return halves ? halves->second : type.rules.name;
}

/// Where a form is written: in one line, or one item a line, indented by four per level.
struct Layout {
  bool is_pretty = false;
  size_t depth = 0;

  Layout inner() const { return {is_pretty, depth + 1}; }
};

std::string of(AnyRef value, Layout layout);

/// `open`, the items and `close`: "Name { a: 1 }" and "[1, 2]" in one line, or each item on a line
/// of its own, followed by a comma.
std::string group(std::string_view open, const std::vector<std::string>& items,
                  std::string_view close, Layout layout, bool is_spaced = false) {
  // Nothing to show gives "[]" or "{}" in both layouts, without a line break between the brackets.
  if (items.empty()) return fmt::format("{}{}", open, close);
  if (!layout.is_pretty) {
    std::string_view space = is_spaced ? " " : "";
    return fmt::format("{}{}{}{}{}", open, space, join(items, ", "), space, close);
  }
  std::string text(open);
  // At depth 1 the items are indented by 8 blanks and the closing bracket by 4, level with the
  // line that opened the group.
  std::string indent(4 * (layout.depth + 1), ' ');
  for (const std::string& item : items) text += fmt::format("\n{}{},", indent, item);
  return fmt::format("{}\n{}{}", text, std::string(4 * layout.depth, ' '), close);
}

std::string some(std::string item, Layout layout) {
  return group("Some(", {std::move(item)}, ")", layout);
}

std::string masked(AnyRef value, Layout layout) {
  // A secret optional still shows whether it is set, as None or as Some around the mask. Other
  // kinds show the mask alone.
  if (value.type().kind != Kind::Optional) return std::string(MASK);
  return is_empty(value) ? "None" : some(std::string(MASK), layout);
}

std::string of_record(AnyRef record, Layout layout) {
  const Type& type = record.type();
  if (type.fields.empty()) return std::string(short_name(type));

  std::vector<std::string> items;
  for (const Field& field : type.fields) {
    AnyRef value = member(field, record.object());
    // The mask is chosen before the member is written, so a secret member's value is not turned
    // into text at all.
    std::string shown = field.is_secret ? masked(value, layout.inner()) : of(value, layout.inner());
    items.push_back(fmt::format("{}: {}", field.key, shown));
  }
  return group(fmt::format("{} {{", short_name(type)), items, "}", layout, true);
}

std::string of_union(AnyRef one_of, Layout layout) {
  std::string_view name = variant_of(one_of).name;
  AnyRef payload = payload_of(one_of);
  if (payload.type().kind == Kind::Unit) return std::string(name);

  // A payload type with "::" in its name is an alternative that prints its own short name, so
  // wrapping it would show the name twice. Any other payload is put in parentheses after the
  // alternative's name.
  bool shows_name = payload.type().rules.name.contains("::");
  if (shows_name) return of(payload, layout);
  return group(fmt::format("{}(", name), {of(payload, layout.inner())}, ")", layout);
}

std::string of_container(AnyRef container, std::string_view brackets, Layout layout) {
  std::vector<std::string> items;
  if (container.type().kind == Kind::Map) {
    for_each_entry(container, [&](AnyRef key, AnyRef value) {
      items.push_back(fmt::format("{}: {}", of(key, layout.inner()), of(value, layout.inner())));
    });
  } else {
    for_each_element(container,
                     [&](AnyRef element) { items.push_back(of(element, layout.inner())); });
  }
  // The first character opens the group and the rest closes it.
  return group(brackets.substr(0, 1), items, brackets.substr(1), layout);
}

std::string of(AnyRef value, Layout layout) {
  const Type& type = value.type();
  const void* object = value.object();
  // This test must stay ahead of the type's own debug function, which would otherwise get to print
  // the secret.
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
      // An empty optional gives a null address here, which must not reach of.
      const void* inner = type.access.at(object, 0);
      return inner ? some(of({*type.element, inner}, layout.inner()), layout) : "None";
    }
    case Kind::Box:
      // A box adds no text and no level, so its content is written with the same layout.
      return of({*type.element, type.access.at(object, 0)}, layout);
    case Kind::List:
      return of_container(value, "[]", layout);
    case Kind::Tuple:
      return of_container(value, "()", layout);
    case Kind::Set:
    case Kind::Map:
      return of_container(value, "{}", layout);
    case Kind::Record:
      return of_record(value, layout);
    case Kind::Newtype: {
      // A newtype has its one member in the first field, and it is shown without a key, as in
      // "Name(7)".
      std::string inner = of(member(type.fields[0], object), layout.inner());
      return group(fmt::format("{}(", short_name(type)), {inner}, ")", layout);
    }
    case Kind::Union:
      return of_union(value, layout);
    default:
      // JSON leaves U+007F to U+009F as they are.
      return scrub(to_json(value));
  }
}

}  // namespace

std::string to_debug(AnyRef value) {
  return of(value, {});
}

std::string to_debug_pretty(AnyRef value) {
  return of(value, {.is_pretty = true});
}

}  // namespace corvel::record
