// The tables that the engine reads: one constant `Type` for each C++ type that has a wire form.
// They are written with the macros of table.hpp; only the engine looks inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::record {

class Value;
struct Type;

enum class Kind : uint8_t {
  Unit,  ///< An empty struct without a table: an alternative that carries nothing.
  Boolean,
  Signed,
  Unsigned,
  Real,
  String,
  Text,  ///< A scalar that is parsed from a string and printed as one.
  Json,  ///< A `Value`.
  Optional,
  Box,
  List,
  Set,
  Map,
  Tuple,
  Enum,
  Record,
  Newtype,
  Union,
  Custom,  ///< Read from and written to a `Value` by hand.
};

/// One member of a record. The modifiers are chained onto `FIELD(name)`.
struct Field {
  enum class Presence : uint8_t { Required, Optional, Defaulted };
  enum class Writing : uint8_t { ByRecord, Always, UnlessEmpty, UnlessDefault };
  /// Whether the schema shows the initialiser as "default".
  enum class SchemaDefault : uint8_t { ByPresence, Always, Never };

  std::string_view key;
  std::string_view second_key;
  std::string_view description;
  /// The schema's "format", where it is not that of the type.
  std::string_view schema_format;
  const Type* type = nullptr;
  uint32_t offset = 0;
  Presence presence = Presence::Required;
  Writing writing = Writing::ByRecord;
  SchemaDefault schema_defaulting = SchemaDefault::ByPresence;
  bool is_secret = false;
  bool is_flattened = false;
  bool is_nonzero = false;
  bool is_listed_required = false;
  bool is_unpublished = false;
  /// The schema's "minimum" and "maximum", where the type's width is not the bound.
  bool has_bounds = false;
  uint32_t schema_minimum = 0, schema_maximum = 0;

  /// A copy that differs in one setting.
  template <class T>
  constexpr Field with(T Field::* member, T value) const {
    Field changed = *this;
    changed.*member = value;
    return changed;
  }

  /// The key on the wire, where it is not the member's name.
  constexpr Field named(std::string_view name) const { return with(&Field::key, name); }

  /// A second key that the reader takes for this member; it is never written. Either key counts
  /// as the member's one appearance, and errors name the first.
  constexpr Field also(std::string_view name) const { return with(&Field::second_key, name); }

  /// Whether `name` is one of the member's keys.
  constexpr bool is_keyed(std::string_view name) const {
    return key == name || (!second_key.empty() && second_key == name);
  }

  /// The description in the schema.
  constexpr Field doc(std::string_view text) const { return with(&Field::description, text); }

  /// A missing key leaves the member's initialiser in place.
  constexpr Field defaulted() const { return with(&Field::presence, Presence::Defaulted); }

  /// For an optional member: the key must be there, though it may hold null.
  constexpr Field required() const { return with(&Field::presence, Presence::Required).always(); }

  /// Written even when absent (as null), whatever the record says.
  constexpr Field always() const { return with(&Field::writing, Writing::Always); }

  /// Left out when absent, empty, false or zero. What may be left out may also be missing.
  constexpr Field omit_empty() const { return omitted(Writing::UnlessEmpty); }

  /// Left out when equal to the member's initialiser.
  constexpr Field omit_default() const { return omitted(Writing::UnlessDefault); }

  /// Masked in the debug form.
  constexpr Field secret() const { return with(&Field::is_secret, true); }

  /// The keys of this record, union or map stand among those of the enclosing record.
  constexpr Field flatten() const { return with(&Field::is_flattened, true); }

  /// An integer (or an optional one) that the reader refuses when it is 0.
  constexpr Field nonzero() const { return with(&Field::is_nonzero, true); }

  // Words for the schema alone; reading and writing stay as they are.

  /// "format" is this text, such as "uint", instead of the type's own.
  constexpr Field format(std::string_view text) const { return with(&Field::schema_format, text); }

  /// "default" is the initialiser, null included, whatever the presence.
  constexpr Field schema_default() const {
    return with(&Field::schema_defaulting, SchemaDefault::Always);
  }

  /// No "default", though a missing key still leaves the initialiser in place.
  constexpr Field no_schema_default() const {
    return with(&Field::schema_defaulting, SchemaDefault::Never);
  }

  /// Listed in "required", though a missing key still leaves the initialiser in place.
  constexpr Field schema_required() const { return with(&Field::is_listed_required, true); }

  /// Left out of the schema: a member that the stored record carries but its published form
  /// does not show.
  constexpr Field unpublished() const { return with(&Field::is_unpublished, true); }

  /// "minimum" and "maximum" are these, though reading takes whatever fits the type.
  constexpr Field bounds(uint32_t minimum, uint32_t maximum) const {
    return with(&Field::has_bounds, true)
        .with(&Field::schema_minimum, minimum)
        .with(&Field::schema_maximum, maximum);
  }

 private:
  constexpr Field omitted(Writing when) const {
    Field changed = with(&Field::writing, when);
    return presence == Presence::Required ? changed.defaulted() : changed;
  }
};

/// One member of an enumeration or one alternative of a union.
struct Variant {
  std::string_view name;
  std::string_view wire;
  std::string_view command_line;
  std::string_view description;
  size_t index = 0;
  bool is_catch_all = false;
  bool is_off_command_line = false;

  const Type* payload = nullptr;
  void* (*emplace)(void* one_of) = nullptr;
  const void* (*get)(const void* one_of) = nullptr;

  /// The name on the command line, where it is not the wire name with "-" for "_".
  constexpr Variant cli(std::string_view text) const {
    Variant changed = *this;
    changed.command_line = text;
    return changed;
  }

  constexpr Variant doc(std::string_view text) const {
    Variant changed = *this;
    changed.description = text;
    return changed;
  }

  /// No name on the command line: its value lists leave the member out and refuse its name.
  constexpr Variant no_cli() const {
    Variant changed = *this;
    changed.is_off_command_line = true;
    return changed;
  }

  /// The reader takes every name that is not listed for this one.
  constexpr Variant catch_all() const {
    Variant changed = *this;
    changed.is_catch_all = true;
    return changed;
  }
};

/// How a `float` is widened where no record around it says: a record decides for its members.
enum class Floats : uint8_t { Shortest, Exact };

enum class Tagging : uint8_t { External, Internal, Adjacent, Untagged };

/// What a table says about its type as a whole.
struct Rules {
  std::string_view name;
  std::string_view description;
  std::string_view expected;
  bool deny_unknown = false;
  bool omit_absent = false;
  bool short_arrays = false;
  bool object_only = false;
  bool one_key = false;
  bool is_secret = false;
  bool exact_f32 = false;
  Tagging tagging = Tagging::External;
  std::string_view tag;
  std::string_view content;
  Result<> (*check)(const void* object) = nullptr;
  Value (*schema)() = nullptr;
  std::string (*debug)(const void* object) = nullptr;
};

/// The functions through which the engine handles a type it cannot name. Each kind has its own few.
struct Access {
  using Visit = void (*)(void* context, const void* key, const void* value);
  using Fill = bool (*)(void* context, void* key);

  /// Back to the default value. Optional, List, Set, Map, Record.
  void (*reset)(void* object) = nullptr;
  /// List, Set, Map: the number of entries. Union: the index of the alternative.
  size_t (*count)(const void* object) = nullptr;
  /// Optional, Box: the value or null. List, Tuple: the element at `index`.
  const void* (*at)(const void* object, size_t index) = nullptr;
  /// Optional, Box, List: a default value, put in place for the reader to fill.
  void* (*add)(void* object) = nullptr;
  /// List: sets aside this many further bytes.
  void (*make_room)(void* object, size_t bytes) = nullptr;
  /// Set, Map: adds the key that `fill` writes. Gives the place of its value, or null on failure.
  void* (*insert)(void* object, Fill fill, void* context) = nullptr;
  /// Set, Map.
  void (*each)(const void* object, Visit visit, void* context) = nullptr;
  /// Record: begins and ends a lifetime in raw storage.
  void (*construct)(void* storage) = nullptr;
  void (*destroy)(void* object) = nullptr;
  /// Text.
  Result<> (*parse)(void* object, std::string_view text) = nullptr;
  std::string (*print)(const void* object) = nullptr;
  /// Custom.
  Result<> (*read)(void* object, const Value& value) = nullptr;
  Value (*write)(const void* object) = nullptr;
};

struct Type {
  Kind kind;
  uint32_t size = 0;
  /// What the reader says it expected, where the kind and the name do not tell.
  std::string_view expecting;
  /// The schema's format of a Text.
  std::string_view format;
  /// What an Optional, Box, List or Set holds, and the values of a Map.
  const Type* element = nullptr;
  const Type* key = nullptr;
  std::span<const Type* const> elements;
  /// The members of a Record, or the only one of a Newtype.
  std::span<const Field> fields;
  std::span<const Variant> variants;
  bool has_flattened = false;
  Rules rules;
  Access access;
};

}  // namespace corvel::record
