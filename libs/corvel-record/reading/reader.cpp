// The way into the reader, and the reading of scalars, containers and free JSON.

#include "corvel-record/reading/reader.hpp"

#include <cmath>

#include "corvel-base/memory.hpp"
#include "corvel-base/number.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/inspect.hpp"

namespace corvel::record {
namespace {

using detail::as;

// Drives the lexer by the kind that a type's table gives and writes what it finds straight into
// the object. Both entries go through `read`, which wraps secrecy or the type's own check around
// the dispatch in `read_unchecked`; containers, boxes and newtypes come back to `read` for what
// they hold. Objects and arrays are walked by `members` and `elements`, which own the brackets and
// commas, so a callback must take exactly one value. A failed read may leave the object partly
// filled.
constexpr size_t LONG_LIST = 256;

bool starts_number(int c) {
  return c == '-' || (c >= '0' && c <= '9');
}

Value value_from(const Number& number) {
  if (auto* natural = std::get_if<uint64_t>(&number)) return Value::natural(*natural);
  if (auto* integer = std::get_if<int64_t>(&number)) return Value::integer(*integer);
  return Value::real(std::get<double>(number));
}

// A size of 1 byte gives a span of 256: -128 to 127 when signed, 0 to 255 when not. The arithmetic
// is in 128 bits because the span of an 8-byte type, 2^64, fits in no 64-bit integer.
bool fits(const Type& type, int128 value) {
  int128 span = int128{1} << (8 * type.size);
  if (type.kind == Kind::Signed) return value >= -span / 2 && value < span / 2;
  return value >= 0 && value < span;
}

/// Lets a lambda serve as the `Access::Fill` of an insertion.
template <class Fill>
void* insert(const Type& type, void* object, Fill fill) {
  auto call = [](void* context, void* key) { return as<Fill>(context)(key); };
  return type.access.insert(object, call, &fill);
}

}  // namespace

Result<> Reader::read_all(const Type& type, void* object) {
  if (read(type, object) && lexer_.finish()) return {};
  return error();
}

Result<> Reader::read_first(const Type& type, void* object) {
  if (read(type, object)) return {};
  return error();
}

bool Reader::read(const Type& type, void* object, const Taken* taken) {
  if (type.rules.is_secret) return read_secret([&] { return read_unchecked(type, object, taken); });
  return read_unchecked(type, object, taken) && passes_check(type, object);
}

bool Reader::passes_check(const Type& type, const void* object) {
  if (!type.rules.check) return true;

  Result<> verdict = type.rules.check(object);
  return verdict || lexer_.refuse(verdict.error().joined());
}

// `taken` goes on only to kinds that may share the object of an enclosing record or union. Lists,
// tuples and scalars drop it, since an object inside them is a new one, where no key is taken yet.
bool Reader::read_unchecked(const Type& type, void* object, const Taken* taken) {
  switch (type.kind) {
    case Kind::Unit:
      return read_unit(type.expecting);
    case Kind::Boolean:
      return read_boolean(type, object);
    case Kind::Signed:
    case Kind::Unsigned:
    case Kind::Real:
      return read_number(type, object);
    case Kind::String:
    case Kind::Text:
      return read_string(type, object);
    case Kind::Json:
      return read_json(as<Value>(object));
    case Kind::Optional:
      return read_optional(type, object, taken);
    case Kind::Box:
      return read(*type.element, type.access.add(object), taken);
    case Kind::List:
    case Kind::Set:
      return read_list(type, object);
    case Kind::Map:
      return read_map(type, object, taken);
    case Kind::Tuple:
      return read_tuple(type, object);
    case Kind::Record:
      return read_record(type, object, taken);
    case Kind::Newtype:
      return read(*type.fields[0].type, place_of(type.fields[0], object), taken);
    case Kind::Enum:
    case Kind::Union:
      return read_union(type, object, taken);
    case Kind::Custom:
      return read_custom(type, object);
  }
  std::unreachable();
}

// --- Scalars

bool Reader::read_boolean(const Type& type, void* object) {
  int c = lexer_.peek();
  if (c != 't' && c != 'f') return wrong_type(type.expecting);
  as<bool>(object) = c == 't';
  return lexer_.literal(c == 't' ? "true" : "false");
}

bool Reader::read_number(const Type& type, void* object) {
  if (!starts_number(lexer_.peek())) return wrong_type(type.expecting);
  Number number;
  if (!lexer_.number(number)) return false;

  if (type.kind == Kind::Real) {
    double real = std::visit([](auto value) { return static_cast<double>(value); }, number);
    if (type.size == sizeof(float)) {
      as<float>(object) = static_cast<float>(real);
      if (std::isinf(as<float>(object))) return lexer_.reject_taken("number out of range");
    } else {
      as<double>(object) = real;
    }
    return true;
  }

  // The spelling decides: 1.0 and 1e2 come as doubles and are refused for an integer, though their
  // values are whole.
  if (std::holds_alternative<double>(number)) return wrong_type(value_from(number), type.expecting);
  auto* natural = std::get_if<uint64_t>(&number);
  int128 integer = natural ? int128{*natural} : int128{std::get<int64_t>(number)};
  if (!fits(type, integer)) return wrong_value(value_from(number), type.expecting);
  store_integer(type, object, static_cast<uint64_t>(integer));
  return true;
}

bool Reader::read_string(const Type& type, void* object) {
  if (is_toml_ && &type == type_of<Uuid> && lexer_.peek() == '[') {
    return read_uuid_bytes(type, object);
  }
  if (lexer_.peek() != '"') return wrong_type(type.expecting);
  std::string_view text;
  if (!lexer_.string(text)) return false;

  if (type.kind == Kind::String) {
    as<std::string>(object) = text;
    return true;
  }
  Result<> parsed = type.access.parse(object, text);
  return parsed || lexer_.refuse(parsed.error().joined());
}

bool Reader::read_uuid_bytes(const Type& type, void* object) {
  std::array<uint8_t, 16>& bytes = detail::as<Uuid>(object).bytes;
  size_t count = 0;
  if (!lexer_.enter()) return false;
  // `rest_of_array` raises `count` only after an element is read, so the lambda sees the index of
  // the element at hand: 0 to 15 fill bytes, and from 16 on elements are skipped. An array of 15
  // leaves `count` at 15 and fails below.
  bool is_read = rest_of_array(count, true, [&] {
    return count >= bytes.size() ? lexer_.skip() : read(*type_of<uint8_t>, &bytes[count]);
  });
  if (!is_read) return false;
  return count >= bytes.size() || wrong_length(count, type.expecting);
}

bool Reader::read_unit(std::string_view expecting) {
  return lexer_.peek() == 'n' ? lexer_.literal("null") : wrong_type(expecting);
}

// --- Containers

bool Reader::read_optional(const Type& type, void* object, const Taken* taken) {
  type.access.reset(object);
  // A flattened optional has no key of its own that could be absent, so it stays empty unless the
  // shared object holds a key that its element's tables name. Nothing need be taken from the text
  // then, since `reread` restores the position.
  if (taken && taken->record && !holds_key_of(*type.element)) return true;

  // In a tristate, null belongs to the inner optional.
  if (lexer_.peek() == 'n' && type.element->kind != Kind::Optional) return lexer_.literal("null");
  return read(*type.element, type.access.add(object), taken);
}

bool Reader::read_list(const Type& type, void* object) {
  if (lexer_.peek() != '[') return wrong_type("a sequence");
  type.access.reset(object);

  auto fill = [&](void* element) { return read(*type.element, element); };
  if (type.kind == Kind::Set)
    return elements([&] { return insert(type, object, fill) != nullptr; });

  size_t count = 0;
  return elements([&] {
    // The first long list is likely the bulk of the text, and records take about as much room as
    // their text. Room that stays untouched costs nothing; growing step by step touches twice the
    // memory.
    if (++count == LONG_LIST && !std::exchange(has_made_room_, true)) {
      // The list holds 255 elements here and the 256th is still unread. Room must be made before
      // `add` hands out its address, and element 0 is located only afterwards, as growing may move
      // the elements.
      const size_t room = text_.size() - lexer_.mark().offset;
      type.access.make_room(object, room);
      prefer_huge_pages(type.access.at(object, 0), room);
    }
    return fill(type.access.add(object));
  });
}

bool Reader::read_map(const Type& type, void* object, const Taken* taken) {
  if (lexer_.peek() != '{') return wrong_type("a map");
  type.access.reset(object);

  return members([&](const Key& key) {
    // Keys of enclosing records, of a tag and of sibling flattened members are passed over, so a
    // flattened map keeps just what no table names.
    if (taken && taken->has(key.text, true)) return skip_value_of(key);

    void* value = insert(type, object, [&](void* to) { return read_map_key(*type.key, to, key); });
    if (!value) return under(key);
    return value_of(key, [&] { return read(*type.element, value); });
  });
}

bool Reader::read_map_key(const Type& type, void* object, const Key& key) {
  const Type* bare = &type;
  while (bare->kind == Kind::Newtype) bare = bare->fields[0].type;

  if (bare->kind == Kind::Signed || bare->kind == Kind::Unsigned) {
    // JSON keys are strings, so the key "42" is read as the text 42 by a reader of its own, and
    // `read_all` refuses "42x". The inner error is dropped for one about the whole key.
    if (Reader(key.text, Source::Document).read_all(type, object)) return true;
    return wrong_value(key.text, bare->expecting);
  }
  // Reads the key string a second time, as a value. Both branches leave the lexer behind the key,
  // where `value_of` expects the colon.
  lexer_.seek(key.start);
  return read(type, object);
}

bool Reader::read_tuple(const Type& type, void* object) {
  size_t size = type.elements.size();
  auto expecting = [&] { return fmt::format("{} {}", type.expecting, size); };
  if (lexer_.peek() != '[') return wrong_type(expecting());
  if (!lexer_.enter()) return false;

  for (size_t i = 0; i < size; ++i) {
    Next next = lexer_.next_element(i == 0);
    if (next != Next::Item) return next == Next::Closed && wrong_length(i, expecting());
    if (!read(*type.elements[i], const_cast<void*>(type.access.at(object, i)))) return under(i);
  }
  return close_array(size, size == 0);
}

bool Reader::close_array(size_t count, bool is_first) {
  // In plain text an extra element is a syntax error at the place where it starts. For a pair,
  // `[1,2,3]` gives "trailing characters" at the 3, and `[1,2,]` gives "trailing comma" at the
  // bracket.
  if (source_ == Source::Text) {
    int c = lexer_.peek();
    if (c == ']' || c == Lexer::END) return lexer_.next_element(is_first) == Next::Closed;
    if (c != ',') return lexer_.reject("trailing characters");
    lexer_.take();
    return lexer_.reject(lexer_.peek() == ']' ? "trailing comma" : "trailing characters");
  }

  // The other sources count to the end of the array: for a pair given four elements, `length`
  // starts at 2 and ends at 4, and that total goes into the message.
  size_t length = count;
  if (!rest_of_array(length, is_first, [&] { return lexer_.skip(); })) return false;
  if (length == count) return true;
  if (source_ == Source::Document || source_ == Source::Toml) {
    return wrong_length(length, "fewer elements in array");
  }
  return wrong_length(length,
                      fmt::format("{} element{} in sequence", count, count == 1 ? "" : "s"));
}

// --- Free JSON

bool Reader::read_custom(const Type& type, void* object) {
  Value value;
  if (!read_json(value)) return false;

  Result<> made = type.access.read(object, value);
  return made || lexer_.refuse(made.error().joined());
}

bool Reader::read_scalar(Value& value) {
  int c = lexer_.peek();
  if (c == '"') {
    std::string_view text;
    if (!lexer_.string(text)) return false;
    value = text;
    return true;
  }
  if (starts_number(c)) {
    Number number;
    if (!lexer_.number(number)) return false;
    value = value_from(number);
    return true;
  }

  // What is left is a literal or a fault, and skipping tells which.
  value = c == 'n' ? Value() : Value::boolean(c == 't');
  return lexer_.skip();
}

bool Reader::read_json(Value& value) {
  int c = lexer_.peek();
  if (c == '[') {
    Array array;
    // The array is built aside and moved over only when complete. The reference from
    // `emplace_back` holds during the inner call, because this array does not grow again until
    // that returns.
    if (!elements([&] { return read_json(array.emplace_back()); })) return false;
    value = std::move(array);
    return true;
  }
  if (c != '{') return read_scalar(value);

  std::vector<Member> found;
  bool is_read = members([&](const Key& key) {
    // The key is copied before its value is read, because a string in the value may overwrite the
    // lexer's text.
    found.push_back({.key = std::string(key.text)});
    return value_of(key, [&] { return read_json(found.back().value); });
  });
  if (is_read) value = Object::from(std::move(found));
  return is_read;
}

// Descends through the same `elements` and `members` as a real read, so a fault found here keeps
// its exact place and path, which a failure inside `reread` loses.
bool Reader::check() {
  auto check_inner = [&] { return check(); };
  int c = lexer_.peek();
  if (c == '[') return elements(check_inner);
  if (c == '{') return members([&](const Key& key) { return value_of(key, check_inner); });

  Number number;
  return starts_number(c) ? lexer_.number(number) : lexer_.skip();
}

}  // namespace corvel::record
