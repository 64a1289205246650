// Reading records: the object form, the array form and flattened members.

#include <algorithm>
#include <bitset>

#include "corvel-record/inspect.hpp"
#include "corvel-record/reading/reader.hpp"
#include "corvel-record/table.hpp"

namespace corvel::record {
namespace {

using Presence = Field::Presence;

// Matches the keys of an object, or the elements of an array by position, to the fields of a
// record. The object form reads the keyed fields in one pass, then looks for missing ones, and
// only then lets `read_flattened` go over the same object once more for each flattened member. A
// chain of `Taken` tells those inner readers which keys belong to others, so that a key is not
// refused or listed by one reader while another accounts for it. `names_key` answers such
// questions from the tables alone, without touching the text.
std::string expectation(const Type& record) {
  if (!record.rules.expected.empty()) return std::string(record.rules.expected);

  bool is_alternative = record.rules.name.contains("::");
  return fmt::format("struct {}{}", is_alternative ? "variant " : "", record.rules.name);
}

/// Keys mostly come in the table's order, so the search starts behind the last hit.
const Field* find_field(const Type& record, std::string_view key, const Field* last_hit) {
  const Field* begin = record.fields.data();
  const Field* end = begin + record.fields.size();
  // With fields a, b, c and a last hit on b, the search tries c, then a, then b. The second loop
  // includes the last hit itself, so a repeated key is still found and can be reported as a
  // duplicate.
  const Field* start = last_hit ? last_hit + 1 : begin;

  for (const Field* field = start; field != end; ++field) {
    if (field->is_keyed(key) && !field->is_flattened) return field;
  }
  for (const Field* field = begin; field != start; ++field) {
    if (field->is_keyed(key) && !field->is_flattened) return field;
  }
  return nullptr;
}

/// Whether a table names `key`, for `type` or for anything that shares its object.
bool names_key(const Type& type, std::string_view key) {
  switch (type.kind) {
    case Kind::Optional:
    case Kind::Box:
      return names_key(*type.element, key);
    case Kind::Newtype:
      return names_key(*type.fields[0].type, key);
    case Kind::Record:
      return std::ranges::any_of(type.fields, [&](const Field& field) {
        return field.is_flattened ? names_key(*field.type, key) : field.is_keyed(key);
      });
    case Kind::Union:
      // The payload of an adjacent union lies inside its content member, so only these two keys
      // sit in the shared object. An internal payload has its members beside the tag, hence the
      // search through the alternatives below.
      if (type.rules.tagging == Tagging::Adjacent) {
        return key == type.rules.tag || key == type.rules.content;
      }
      if (type.rules.tagging == Tagging::Internal && key == type.rules.tag) return true;
      return std::ranges::any_of(
          type.variants, [&](const Variant& variant) { return names_key(*variant.payload, key); });
    default:
      return false;
  }
}

}  // namespace

bool Reader::Taken::has(std::string_view key, bool by_siblings) const {
  if (!tag.empty() && key == tag) return true;
  if (record) {
    for (const Field& field : record->fields) {
      if (!field.is_flattened && field.is_keyed(key)) return true;
      // The member being read is left out, or it would be denied its own keys. A flattened map
      // asks with `by_siblings` set; a record does not, so two flattened records may both read a
      // key that each names.
      if (field.is_flattened && by_siblings && &field != member && names_key(*field.type, key)) {
        return true;
      }
    }
  }
  return outer && outer->has(key, by_siblings);
}

bool Reader::Taken::keeps_the_rest() const {
  if (record) {
    for (const Field& field : record->fields) {
      if (field.is_flattened && field.type->kind == Kind::Map) return true;
    }
  }
  return outer && outer->keeps_the_rest();
}

bool Reader::read_record(const Type& type, void* object, const Taken* taken) {
  int c = lexer_.peek();
  if (c == '{') return read_object_form(type, object, taken);
  if (c == '[' && has_array_form(type)) {
    return lexer_.enter() && read_array_form(type, object, true);
  }
  return wrong_type(expectation(type));
}

bool Reader::read_object_form(const Type& type, void* object, const Taken* taken) {
  Lexer::Mark start = lexer_.mark();
  std::bitset<detail::MAX_FIELDS> seen;
  const Field* last_hit = nullptr;

  bool is_read = members([&](const Key& key) {
    if (taken && taken->has(key.text, false)) return skip_value_of(key);
    const Field* field = find_field(type, key.text, last_hit);
    if (!field) return pass_unknown(type, key, taken);

    size_t index = field - type.fields.data();
    if (seen[index]) return duplicate_field(field->key);
    seen[index] = true;
    last_hit = field;
    return value_of(key, [&] { return read_field(*field, object); });
  });
  if (!is_read) return false;

  // Absence is known only once the whole object has been read, so a bad value or a duplicate is
  // reported ahead of a missing field. Flattened members have no key here; their own reading finds
  // what they lack.
  for (size_t i = 0; i < type.fields.size(); ++i) {
    const Field& field = type.fields[i];
    if (!seen[i] && field.presence == Presence::Required && !field.is_flattened) {
      return missing_field(field.key);
    }
  }
  return !type.has_flattened || read_flattened(type, object, start, taken);
}

bool Reader::pass_unknown(const Type& type, const Key& key, const Taken* taken) {
  // A flattened record shares its object, so only the outermost one can call a key unknown.
  bool is_closed = type.rules.deny_unknown && !(taken && taken->is_flattened());
  if (is_closed && !names_key(type, key.text)) return unknown_field(type, key.text);

  // A record with flattened members leaves the listing to them: they read its object again.
  if (type.has_flattened) return value_of(key, [&] { return check(); });
  // A key counts as skipped only if no enclosing or sibling table names it and no flattened map
  // stores it.
  if (skipped_ && !(taken && (taken->has(key.text, true) || taken->keeps_the_rest()))) {
    list_skipped(key.text);
  }
  return skip_value_of(key);
}

bool Reader::read_flattened(const Type& type, void* object, Lexer::Mark start, const Taken* taken) {
  for (const Field& field : type.fields) {
    if (!field.is_flattened) continue;

    Taken own{.outer = taken, .record = &type, .member = &field};
    // Each member starts again at the opening brace. If it fails, `reread` clears the path and
    // places the fault at the end of this object.
    if (!reread(start, [&] { return read(*field.type, place_of(field, object), &own); })) {
      return false;
    }
  }
  return true;
}

bool Reader::holds_key_of(const Type& type) {
  Lexer::Mark start = lexer_.mark();
  bool is_found = false;
  // The result can be ignored: a flattened member is only read inside `reread`, on an object that
  // has already been walked without a fault.
  members([&](const Key& key) {
    is_found = is_found || names_key(type, key.text);
    return skip_value_of(key);
  });
  lexer_.seek(start);
  return is_found;
}

bool Reader::read_array_form(const Type& type, void* object, bool is_first) {
  size_t size = type.fields.size();
  size_t given = 0;
  for (; given < size; ++given, is_first = false) {
    Next next = lexer_.next_element(is_first);
    if (next == Next::Failed) return false;
    if (next == Next::Closed) break;
    if (!at_index(given, [&] { return read_field(type.fields[given], object); })) {
      return under(given);
    }
  }
  if (given == size && is_toml_) {
    size_t length = given;
    return rest_of_array(length, is_first, [&] { return lexer_.skip(); });
  }
  if (given == size) return close_array(size, is_first);

  // Fields without an element must be defaulted, or optional where short arrays are allowed. Take
  // three fields and one element, the second field defaulted and the third required: the loop
  // passes 1 and stops at 2. The length reported is then 2, or 1 if the type is lenient.
  bool is_lenient = type.rules.short_arrays;
  for (size_t i = given; i < size; ++i) {
    Presence presence = type.fields[i].presence;
    if (presence == Presence::Defaulted || (is_lenient && presence == Presence::Optional)) continue;

    auto form = fmt::format("{} with {} element{}", expectation(type), size, size == 1 ? "" : "s");
    return wrong_length(is_lenient ? given : i, form);
  }
  return true;
}

bool Reader::read_field(const Field& field, void* record) {
  const Type& type = *field.type;
  void* object = place_of(field, record);

  // The member's initialiser stands for a missing key only; it must not fill gaps in a given value.
  if (type.kind == Kind::Record) {
    // These two belong together: between them no live object exists at this address, and the read
    // below needs one.
    type.access.destroy(object);
    type.access.construct(object);
  }
  bool is_read =
      field.is_secret ? read_secret([&] { return read(type, object); }) : read(type, object);
  if (!is_read) return false;
  if (!field.is_nonzero) return true;

  // Judged after the read, on the value that `unwrapped` gives. If that is still an optional, it
  // passes.
  AnyRef number = unwrapped({type, object});
  if (number.type().kind == Kind::Optional || !is_empty(number)) return true;
  return wrong_value(0, fmt::format("a nonzero {}", number.type().expecting));
}

}  // namespace corvel::record
