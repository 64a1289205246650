// Reading unions in their four taggings. An enumeration is read as an externally tagged union whose
// alternatives carry nothing.

#include <optional>

#include "corvel-record/inspect.hpp"
#include "corvel-record/reading/reader.hpp"

namespace corvel::record {
namespace {

// Finds which alternative the text names, makes it in the object with `emplace`, and reads the
// payload into the place that gives. `read_union` chooses the path by tagging. An external name
// comes before its payload, but an internal tag may stand anywhere among the members, so the
// object is checked first and read again once the tag is known. Adjacent content is read twice
// only if it precedes the tag, and untagged alternatives are tried one after another on checked
// text.
bool carries_nothing(const Variant& variant) {
  return !variant.payload || variant.payload->kind == Kind::Unit;
}

const Variant* find_catch_all(const Type& type) {
  for (const Variant& variant : type.variants) {
    if (variant.is_catch_all) return &variant;
  }
  return nullptr;
}

// An exact name wins over the catch-all even if the catch-all stands earlier in the table; null
// means that neither exists.
const Variant* find_variant(const Type& type, std::string_view name) {
  for (const Variant& variant : type.variants) {
    if (variant.wire == name) return &variant;
  }
  return find_catch_all(type);
}

std::string expectation(const Type& type) {
  bool is_internal = type.rules.tagging == Tagging::Internal;
  return fmt::format("{} tagged enum {}", is_internal ? "internally" : "adjacently",
                     type.rules.name);
}

}  // namespace

bool Reader::read_union(const Type& type, void* object, const Taken* taken) {
  Tagging tagging = type.rules.tagging;
  if (tagging == Tagging::Untagged) return read_untagged(type, object, taken);

  if (tagging == Tagging::External) {
    const Variant* chosen = nullptr;
    if (!read_external(type, object, chosen)) return false;

    if (type.kind == Kind::Enum) {
      // An enumeration is stored as the index of its alternative. A union alternative without a
      // payload still has to be made, which the branch below does, because `read_external` calls
      // `emplace` only when there is a payload to read.
      store_integer(type, object, chosen->index);
    } else if (carries_nothing(*chosen)) {
      chosen->emplace(object);
    }
    return true;
  }

  bool is_internal = tagging == Tagging::Internal;
  switch (lexer_.peek()) {
    case '{':
      // The payload of an internal union shares this object and must know which keys are taken. An
      // adjacent union passes over foreign keys by itself.
      return is_internal ? read_internal(type, object, taken) : read_adjacent(type, object);
    case '[':
      return is_internal ? read_internal_array(type, object) : read_adjacent_array(type, object);
    default:
      return wrong_type(expectation(type));
  }
}

bool Reader::read_name(const Type& type, const Variant*& chosen) {
  std::string_view name;
  if (!lexer_.string(name)) return false;
  chosen = find_variant(type, name);
  return chosen || unknown_variant(type, name);
}

bool Reader::read_tag(const Type& type, const Variant*& chosen) {
  int c = lexer_.peek();
  if (c == '"') return read_name(type, chosen);
  if (source_ != Source::Reread || c < '0' || c > '9') return wrong_type("variant identifier");

  // Inside the payload of another union, a tag may also be the alternative's position.
  Value position;
  if (!read_scalar(position)) return false;
  if (!position.is_integer()) return wrong_type(position, "variant identifier");
  // A position past the last alternative is one of a newer peer, which the catch-all stands for.
  std::optional<uint64_t> index = position.as_u64();
  // With three alternatives, 0 to 2 choose by position, while 3 goes to the catch-all or, without
  // one, fails with "variant index 0 <= i < 3".
  if (index && *index < type.variants.size()) {
    chosen = &type.variants[*index];
    return true;
  }
  chosen = find_catch_all(type);
  if (chosen) return true;
  return wrong_value(position, fmt::format("variant index 0 <= i < {}", type.variants.size()));
}

// --- External: "name" or {"name": payload}. Without an `object`, only the name is wanted.

bool Reader::read_external(const Type& type, void* object, const Variant*& chosen) {
  int c = lexer_.peek();
  if (c == '{') return read_one_key(type, object, chosen);
  if (c != '"') {
    if (source_ != Source::Text) return wrong_type("string or map");
    return c == Lexer::END ? lexer_.ran_out("a value") : lexer_.reject("expected value");
  }

  if (!read_name(type, chosen)) return false;
  if (!object || carries_nothing(*chosen)) return true;
  return lexer_.refuse(fmt::format("invalid type: unit variant, expected {} variant",
                                   chosen->payload->kind == Kind::Record ? "struct" : "newtype"));
}

bool Reader::read_one_key(const Type& type, void* object, const Variant*& chosen) {
  // Counting first makes `{}` or an object with two keys fail as a whole, before its name or
  // payload is judged. The count needs a full pass, so the lexer then goes back to the opening
  // brace.
  if (source_ != Source::Text) {
    Lexer::Mark start = lexer_.mark();
    size_t keys = 0;
    if (!members([&](const Key& key) { return ++keys && skip_value_of(key); })) return false;
    if (keys != 1) return wrong_value(Object{}, "map with a single key");
    lexer_.seek(start);
  }

  if (!lexer_.enter()) return false;
  if (lexer_.peek() == '}') return lexer_.reject("expected value");
  if (lexer_.next_key(true) != Next::Item) return false;

  Key key{.start = lexer_.mark()};
  auto read_payload = [&] {
    // Runs only after `read_name` has set `chosen`, as the condition below sees to.
    if (object && !carries_nothing(*chosen)) return read(*chosen->payload, chosen->emplace(object));
    // Without a payload the value must be null, but in reread text an empty object will do as
    // well: `members` succeeds if it meets no key, and the first key it meets fails.
    if (source_ != Source::Reread || lexer_.peek() != '{') return read_unit("unit");
    return members([&](const Key&) { return wrong_type(Object{}, "unit"); });
  };
  if (!read_name(type, chosen) || !value_of(key, read_payload)) return false;

  int c = lexer_.peek();
  if (c == '}' || c == Lexer::END) return lexer_.next_key(false) == Next::Closed;
  return lexer_.reject_taken("expected value");
}

// --- Internal: {"tag": "name", ...members} or ["name", ...members].

bool Reader::read_internal(const Type& type, void* object, const Taken* taken) {
  Lexer::Mark start = lexer_.mark();
  std::string_view tag = type.rules.tag;
  const Variant* chosen = nullptr;

  bool is_checked = members([&](const Key& key) {
    if (key.text != tag) return value_of(key, [&] { return check(); });
    if (chosen) return duplicate_field(tag);
    return value_of(key, [&] { return read_tag(type, chosen); });
  });
  if (!is_checked) return false;
  if (!chosen) return missing_field(tag);

  void* payload = chosen->emplace(object);
  // The other members were checked for syntax but are not matched to anything when the alternative
  // carries nothing.
  if (carries_nothing(*chosen)) return true;
  // Marks the tag as taken, so that a payload record passes over it rather than calling it an
  // unknown field.
  Taken own{.outer = taken, .tag = tag};
  return reread(start, [&] { return read(*chosen->payload, payload, &own); });
}

bool Reader::read_internal_array(const Type& type, void* object) {
  if (!lexer_.enter()) return false;
  Next next = lexer_.next_element(true);
  if (next != Next::Item) return next == Next::Closed && missing_field(type.rules.tag);

  const Variant* chosen = nullptr;
  if (!read_tag(type, chosen)) return under(0);
  // The second reading starts behind the tag, in the middle of the array. Hence `false` for
  // `is_first` below: a comma or the closing bracket comes next.
  Lexer::Mark after_tag = lexer_.mark();
  size_t count = 1;
  if (!rest_of_array(count, false, [&] { return check(); })) return false;

  AnyRef payload = unwrapped({*chosen->payload, chosen->emplace(object)});
  return reread(after_tag, [&] {
    if (carries_nothing(*chosen)) return close_array(0, false);
    if (!has_array_form(payload.type())) return wrong_type(Array{}, "a map");

    void* record = const_cast<void*>(payload.object());
    // `read` would look for an opening bracket, which has been taken already. Calling the array
    // form directly bypasses the type's check, so that is run here.
    return read_array_form(payload.type(), record, false) && passes_check(payload.type(), record);
  });
}

// --- Adjacent: {"tag": "name", "content": payload} or ["name", payload].

bool Reader::read_content(const Type& type, const Variant& chosen, void* object) {
  void* payload = chosen.emplace(object);
  if (!carries_nothing(chosen)) return read(*chosen.payload, payload);

  // The catch-all stands for alternatives of a newer peer, whatever they carry.
  if (chosen.is_catch_all) return lexer_.skip();
  return read_unit(fmt::format("unit variant {}::{}", type.rules.name, chosen.name));
}

bool Reader::read_adjacent(const Type& type, void* object) {
  const Rules& rules = type.rules;
  const Variant* chosen = nullptr;
  std::optional<Lexer::Mark> content;
  auto read_chosen = [&] { return read_content(type, *chosen, object); };

  bool is_read = members([&](const Key& key) {
    if (key.text == rules.tag) {
      if (chosen) return duplicate_field(rules.tag);
      if (!value_of(key, [&] { return read_external(type, nullptr, chosen); })) return false;
      // Content that came before the tag has only been checked and marked; now that the
      // alternative is known, it is read from the mark. If the tag comes first, the content is
      // read at once when its key turns up.
      return !content || reread(*content, read_chosen);
    }
    if (key.text != rules.content) return skip_value_of(key);

    if (content) return duplicate_field(rules.content);
    return value_of(key, [&] {
      content = lexer_.mark();
      return chosen ? read_chosen() : check();
    });
  });
  if (!is_read) return false;
  if (!chosen) return missing_field(rules.tag);
  if (content) return true;

  // No content was given, so `emplace` is what makes the alternative here. That is enough for a
  // payload that is a unit or an optional; others need the content key.
  Kind held = unwrapped({*chosen->payload, chosen->emplace(object)}).type().kind;
  return held == Kind::Unit || held == Kind::Optional || missing_field(rules.content);
}

bool Reader::read_adjacent_array(const Type& type, void* object) {
  if (!lexer_.enter()) return false;

  const Variant* chosen = nullptr;
  for (size_t i = 0; i < 2; ++i) {
    Next next = lexer_.next_element(i == 0);
    // Both elements are required, even for an alternative that carries nothing: `["name"]` fails
    // with length 1, where `["name", null]` is read.
    if (next != Next::Item) return next == Next::Closed && wrong_length(i, expectation(type));
    if (!(i == 0 ? read_tag(type, chosen) : read_content(type, *chosen, object))) return under(i);
  }
  return close_array(2, false);
}

// --- Untagged

bool Reader::read_untagged(const Type& type, void* object, const Taken* taken) {
  Lexer::Mark start = lexer_.mark();
  // A syntax fault is reported here at its own place, instead of as a failure to match. It also
  // leaves the lexer behind the value, where each `reread` returns to.
  if (!check()) return false;

  for (const Variant& variant : type.variants) {
    // The first alternative in table order that reads without a fault wins, so a broad one hides
    // those after it. With an integer ahead of a double, 3 becomes the integer, while 3.5 fails
    // there and goes on to the double.
    if (reread(start, [&] { return read(*variant.payload, variant.emplace(object), taken); })) {
      return true;
    }
  }
  return lexer_.refuse(
      fmt::format("data did not match any variant of untagged enum {}", type.rules.name));
}

}  // namespace corvel::record
