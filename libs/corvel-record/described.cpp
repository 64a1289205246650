/*
 * Serves two uses of the type tables. The first is equality: equal chooses a comparison by kind
 * and calls itself, through same, for whatever the value holds. The second is the names of an
 * enumeration, where spell gives one member's name in a given spelling, and listing and lookup are
 * both built on it, so they agree on each name.
 */
#include "corvel-record/described.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/inspect.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {
namespace {

using detail::as;

/// The elements of a sequence, or the keys and values of a map in turn.
std::vector<AnyRef> contents(AnyRef container) {
  // The references point into the container, which must outlive them. A map {a: 1, b: 2} gives a,
  // 1, b, 2, so maps can be compared as plain sequences.
  std::vector<AnyRef> all;
  if (container.type().kind == Kind::Map) {
    for_each_entry(container,
                   [&](AnyRef key, AnyRef value) { all.insert(all.end(), {key, value}); });
  } else {
    for_each_element(container, [&](AnyRef element) { all.push_back(element); });
  }
  return all;
}

bool same(AnyRef a, AnyRef b) {
  return equal(a.type(), a.object(), b.object());
}

}  // namespace

bool equal(const Type& type, const void* a, const void* b) {
  const Access& access = type.access;
  switch (type.kind) {
    case Kind::Unit:
      return true;
    case Kind::Boolean:
      return as<bool>(a) == as<bool>(b);
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Enum:
      // Signed numbers and enumerators are loaded the same way, since equality does not depend on
      // the sign.
      return load_unsigned({type, a}) == load_unsigned({type, b});
    case Kind::Real:
      // The size tells the two floating types apart. A NaN differs from itself, so a record that
      // holds one is not equal to its own copy.
      if (type.size == sizeof(float)) return as<float>(a) == as<float>(b);
      return as<double>(a) == as<double>(b);
    case Kind::String:
      return as<std::string>(a) == as<std::string>(b);
    case Kind::Text:
      return access.print(a) == access.print(b);
    case Kind::Json:
      return as<Value>(a) == as<Value>(b);
    case Kind::Custom:
      return access.write(a) == access.write(b);
    case Kind::Optional:
    case Kind::Box:
      a = access.at(a, 0);
      b = access.at(b, 0);
      // A null address means that nothing is held. Two empty values are equal, and an empty one
      // differs from a full one.
      return a && b ? equal(*type.element, a, b) : a == b;
    case Kind::List:
    case Kind::Set:
    case Kind::Map:
    case Kind::Tuple:
      // Order and length both count: [1, 2] differs from [2, 1] and from [1, 2, 3].
      return std::ranges::equal(contents({type, a}), contents({type, b}), same);
    case Kind::Record:
    case Kind::Newtype:
      return std::ranges::all_of(type.fields, [&](const Field& field) {
        return same(member(field, a), member(field, b));
      });
    case Kind::Union:
      // The counts must be compared first, because same reads both payloads by the type of the
      // first one.
      return access.count(a) == access.count(b) &&
             same(payload_of({type, a}), payload_of({type, b}));
  }
  // Each case above returns, so a new Kind needs a case of its own; reaching this point is
  // undefined behaviour.
  std::unreachable();
}

namespace detail {

size_t member_count(const Type& enumeration) {
  return enumeration.variants.size();
}

std::string_view wire_name(const Type& enumeration, size_t index) {
  // The index is not checked. The callers cast an enumerator to it, so the table must list the
  // members in order from 0.
  return enumeration.variants[index].wire;
}

std::string spell(const Type& enumeration, size_t index, Spelling spelling) {
  const Variant& variant = enumeration.variants[index];
  if (spelling == Spelling::Wire) return std::string(variant.wire);
  if (spelling == Spelling::Declared) return std::string(variant.name);
  if (spelling == Spelling::Help) {
    // Without a blank line find returns npos, and the whole description is kept. "Adds a
    // rule.\n\nMore." gives "Adds a rule".
    std::string_view help = variant.description.substr(0, variant.description.find("\n\n"));
    if (help.ends_with('.')) help.remove_suffix(1);
    return std::string(help);
  }
  // Without a spelling of its own, a member wired as "in_progress" becomes "in-progress".
  if (variant.command_line.empty()) return replace_all(variant.wire, "_", "-");
  return std::string(variant.command_line);
}

std::vector<std::string> spell_all(const Type& enumeration, Spelling spelling) {
  std::vector<std::string> names;
  for (const Variant& variant : enumeration.variants) {
    if (spelling == Spelling::CommandLine && variant.is_off_command_line) continue;
    names.push_back(spell(enumeration, variant.index, spelling));
  }
  return names;
}

std::optional<size_t> find_member(const Type& enumeration, std::string_view text,
                                  Spelling spelling) {
  for (const Variant& variant : enumeration.variants) {
    // Members kept off the command line are skipped here as in spell_all, so a name that is not
    // offered is not accepted either.
    if (spelling == Spelling::CommandLine && variant.is_off_command_line) continue;
    if (spell(enumeration, variant.index, spelling) == text) return variant.index;
  }
  return std::nullopt;
}

}  // namespace detail
}  // namespace corvel::record
