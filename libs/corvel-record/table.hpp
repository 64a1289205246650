// The macros that write a type's table. Include this in .cpp files only, and put each table in the
// namespace of its type. README.md shows every form.
//
// A table lists rows, and among them any of the words of `corvel::record::words`.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <string_view>
#include <variant>

#include "corvel-record/type_of.hpp"
#include "corvel-record/value.hpp"

/// A struct with a `FIELD` for each member, in wire order.
#define CORVEL_RECORD(T, ...) CORVEL_TABLE_(T, T::record_type, Field, record_table, __VA_ARGS__)

/// A struct that is written as its only member.
#define CORVEL_NEWTYPE(T, member, ...) \
  CORVEL_TABLE_(T, T::record_type, Field, newtype_table, FIELD(member), __VA_ARGS__)

/// An enumeration with a `MEMBER` for each enumerator, in their order.
#define CORVEL_ENUM(E, ...) CORVEL_TABLE_(E, E##_record_type, Variant, enum_table, __VA_ARGS__)

/// A union with an `ALTERNATIVE` for each, in their order. It is externally tagged unless it says
/// `internal`, `adjacent` or `untagged`.
#define CORVEL_UNION(T, ...)                                                                    \
  T::T() : choice(std::in_place_index<0>, std::variant_alternative_t<0, decltype(choice)>()) {} \
  T::T(const T&) = default;                                                                     \
  T::T(T&&) noexcept = default;                                                                 \
  T& T::operator=(const T&) = default;                                                          \
  T& T::operator=(T&&) noexcept = default;                                                      \
  T::~T() = default;                                                                            \
  CORVEL_TABLE_(T, T::record_type, Variant, union_table, __VA_ARGS__)

/// A scalar that travels as a string: `Result<T> parse(std::string_view)`, and `print`, a function
/// or method that gives its text.
#define CORVEL_TEXT(T, expecting, parse, print, ...)         \
  constinit const ::corvel::record::Type T::record_type =    \
      ::corvel::record::detail::text_table<T, parse, print>( \
          expecting, {}, CORVEL_ROWS_(T, Field, __VA_ARGS__).RULES)

/// A type with a hand-written form: `Result<T> read(const Value&)` and `Value write(const T&)`.
#define CORVEL_CUSTOM(T, read, write, ...)                    \
  constinit const ::corvel::record::Type T::record_type =     \
      ::corvel::record::detail::custom_table<T, read, write>( \
          CORVEL_ROWS_(T, Field, __VA_ARGS__).RULES)

/// A member under its own name, less the "_" that follows a C++ keyword.
#define FIELD(member)                                                                \
  ::corvel::record::detail::field(#member, offsetof(Self, member),                   \
                                  ::corvel::record::type_of<decltype(Self::member)>, \
                                  ::corvel::record::detail::IS_OPTIONAL<decltype(Self::member)>)

/// A member that is never read, written or compared.
#define NOT_ON_WIRE(member)          \
  ::corvel::record::Field {          \
    .offset = offsetof(Self, member) \
  }

#define MEMBER(enumerator, wire_name)                                                      \
  ::corvel::record::Variant {                                                              \
    .name = #enumerator, .wire = wire_name, .index = static_cast<size_t>(Self::enumerator) \
  }

/// The alternative is named as inside the union: a nested struct, or any type with a wire form.
#define ALTERNATIVE(Held, wire_name) \
  ::corvel::record::detail::alternative<Self, Held>(#Held, wire_name)

// clang-format off
#define CORVEL_TABLE_(T, variable, Entry, make, ...)                                       \
  _Pragma("clang diagnostic push")                                                         \
  _Pragma("clang diagnostic ignored \"-Winvalid-offsetof\"")                               \
  constinit const ::corvel::record::Type variable =                                        \
      ::corvel::record::detail::make<T>(CORVEL_ROWS_(T, Entry, __VA_ARGS__))               \
  _Pragma("clang diagnostic pop")

// The rows stand in a lambda to give them a scope, and a type of their own to be stored under.
#define CORVEL_ROWS_(T, Entry, ...)                                                        \
  ::corvel::record::detail::Sorted([]() consteval {                                        \
    using Self [[maybe_unused]] = T;                                                       \
    CORVEL_WORDS_;                                                                         \
    return ::corvel::record::detail::gather<::corvel::record::Entry>(                      \
        {named(#T), __VA_ARGS__});                                                         \
  })

// Named one by one, so that a member called `doc` or `internal` cannot hide its word.
#define CORVEL_WORDS_                                                                      \
  namespace words = ::corvel::record::words;                                               \
  using words::deny_unknown, words::omit_absent, words::short_arrays, words::object_only,  \
      words::untagged, words::internal, words::adjacent, words::named, words::doc,         \
      words::secret, words::checked_by, words::schema_from, words::one_key,                \
      words::expected_as, words::debug_from, words::exact_f32
// clang-format on

namespace corvel::record::detail {

template <class Function>
struct Checked;

template <class T>
struct Checked<Result<> (*)(const T&)> {
  template <auto check>
  static Result<> call(const void* object) {
    return check(as<T>(object));
  }
};

}  // namespace corvel::record::detail

/// What a table may say about its type as a whole.
namespace corvel::record::words {

/// A key outside the table is an error instead of being skipped.
inline constexpr Rules deny_unknown{.deny_unknown = true};

/// Absent optional members are left out instead of being written as null.
inline constexpr Rules omit_absent{.omit_absent = true};

/// The array form may end before optional members, not only before defaulted ones.
inline constexpr Rules short_arrays{.short_arrays = true};

/// There is no array form. A record with a flattened member never has one.
inline constexpr Rules object_only{.object_only = true};

/// The `float` members, in containers too, are written as the double of exactly their value (0.1
/// as 0.10000000149011612), in text, in the generic value and in schema defaults. Without it, a
/// `float` is written in its shortest form (0.1). A record inside this one decides for its own.
inline constexpr Rules exact_f32{.exact_f32 = true};

/// The whole value is masked in the debug form.
inline constexpr Rules secret{.is_secret = true};

/// The schema offers each member as an alternative. Reading is as ever; add a `checked_by`.
inline constexpr Rules one_key{.one_key = true};

/// The first alternative that reads is the one.
inline constexpr Rules untagged{.tagging = Tagging::Untagged};

/// The tag stands among the members of the alternative.
consteval Rules internal(std::string_view tag) {
  return {.tagging = Tagging::Internal, .tag = tag};
}

/// One key holds the tag, another the alternative.
consteval Rules adjacent(std::string_view tag, std::string_view content) {
  return {.tagging = Tagging::Adjacent, .tag = tag, .content = content};
}

/// The name in errors, schemas and the debug form, where it is not the C++ name.
consteval Rules named(std::string_view name) {
  return {.name = name};
}

/// What errors say was expected in the place of this record, where it is not "struct " and its
/// name.
consteval Rules expected_as(std::string_view text) {
  return {.expected = text};
}

/// The description in the schema.
consteval Rules doc(std::string_view text) {
  return {.description = text};
}

/// `Result<> check(const T&)` judges each record or newtype that has been read.
template <auto check>
inline constexpr Rules checked_by{.check = detail::Checked<decltype(check)>::template call<check>};

/// The debug form is what this method of `T` gives.
template <class T, std::string (T::*method)() const>
inline constexpr Rules debug_from{
    .debug = [](const void* object) { return (detail::as<T>(object).*method)(); }};

/// A hand-written schema.
consteval Rules schema_from(Value (*schema)()) {
  return {.schema = schema};
}

}  // namespace corvel::record::words

namespace corvel::record::detail {

inline constexpr size_t MAX_FIELDS = 256;
extern const Type UNIT;

/// Not `constexpr`: reaching it stops the compiler, which then shows the reason.
void table_is_wrong(const char* reason);

template <class T>
inline constexpr bool IS_OPTIONAL = false;
template <class T>
inline constexpr bool IS_OPTIONAL<std::optional<T>> = true;

template <class Entry>
struct Row {
  consteval Row(Entry entry) : entry(entry), is_entry(true) {}
  consteval Row(Rules rules) : rules(rules) {}

  Entry entry;
  Rules rules;
  bool is_entry = false;
};

consteval bool is_on_wire(const Field& field) {
  return field.key.size() != 0;
}

consteval bool is_on_wire(const Variant& variant) {
  return variant.name.size() != 0;
}

consteval void add_rules(Rules& all, const Rules& more) {
  if (!more.name.empty()) all.name = more.name;
  if (!more.description.empty()) all.description = more.description;
  if (!more.expected.empty()) all.expected = more.expected;
  all.deny_unknown |= more.deny_unknown;
  all.omit_absent |= more.omit_absent;
  all.short_arrays |= more.short_arrays;
  all.object_only |= more.object_only;
  all.one_key |= more.one_key;
  all.is_secret |= more.is_secret;
  all.exact_f32 |= more.exact_f32;
  if (more.check) all.check = more.check;
  if (more.schema) all.schema = more.schema;
  if (more.debug) all.debug = more.debug;
  if (more.tagging != Tagging::External) {
    all.tagging = more.tagging;
    all.tag = more.tag;
    all.content = more.content;
  }
}

/// The rows of a table, with the entries apart from the words.
template <class Entry, size_t N>
struct Gathered {
  Entry entries[N];
  size_t on_wire = 0;
  size_t listed = 0;
  Rules rules;

  template <size_t count>
  consteval std::array<Entry, count> first() const {
    std::array<Entry, count> kept;
    Entry* next = kept.data();
    for (size_t i = 0; i != count; ++i) next[i] = entries[i];
    return kept;
  }
};

template <class Entry, size_t N>
consteval Gathered<Entry, N> gather(const Row<Entry> (&rows)[N]) {
  Gathered<Entry, N> all;
  for (const Row<Entry>& row : rows) {
    all.listed += row.is_entry;
    if (!row.is_entry) add_rules(all.rules, row.rules);
    if (is_on_wire(row.entry)) all.entries[all.on_wire++] = row.entry;
  }
  return all;
}

/// Of all this, only `ENTRIES` reaches the program.
template <class Rows>
struct Sorted {
  consteval explicit Sorted(Rows) {}

  static constexpr auto ALL = Rows{}();
  static constexpr auto ENTRIES = ALL.template first<ALL.on_wire>();
  static constexpr size_t LISTED = ALL.listed;
  static constexpr Rules RULES = ALL.rules;
};

// --- Records

consteval Field field(std::string_view name, size_t offset, const Type* type, bool is_optional) {
  if (name.back() == '_') name.remove_suffix(1);
  return {.key = name,
          .type = type,
          .offset = static_cast<uint32_t>(offset),
          .presence = is_optional ? Field::Presence::Optional : Field::Presence::Required};
}

struct AnyMember {
  template <class T>
  operator T() const&&;
};

template <class T, class Indexes>
inline constexpr bool TAKES_INITIALISERS = false;
template <class T, size_t... I>
inline constexpr bool TAKES_INITIALISERS<T, std::index_sequence<I...>> =
    requires { T{(void(I), AnyMember{})...}; };

template <class T>
void construct(void* storage) {
  new (storage) T();
}

template <class T>
void destroy(void* object) {
  as<T>(object).~T();
}

consteval Type record_table(std::span<const Field> fields, Rules rules, size_t size,
                            Access access) {
  if (fields.size() > MAX_FIELDS) table_is_wrong("too many members");

  bool has_flattened = false;
  for (const Field *field = fields.data(), *end = field + fields.size(); field != end; ++field) {
    has_flattened |= field->is_flattened;
    for (const Field* other = field + 1; other != end; ++other) {
      if (other->offset == field->offset) table_is_wrong("a member is listed twice");
    }
  }
  return {.kind = Kind::Record,
          .size = static_cast<uint32_t>(size),
          .fields = fields,
          .has_flattened = has_flattened,
          .rules = rules,
          .access = access};
}

template <class T, class Rows>
consteval Type record_table(Rows) {
  static_assert(!TAKES_INITIALISERS<T, std::make_index_sequence<Rows::LISTED + 1>>,
                "a member of the struct is missing from its table");
  static_assert(alignof(T) <= alignof(std::max_align_t));
  return record_table(Rows::ENTRIES, Rows::RULES, sizeof(T),
                      {.construct = construct<T>, .destroy = destroy<T>});
}

template <class T, class Rows>
consteval Type newtype_table(Rows) {
  static_assert(!TAKES_INITIALISERS<T, std::make_index_sequence<2>>, "a newtype has one member");
  return {.kind = Kind::Newtype, .fields = Rows::ENTRIES, .rules = Rows::RULES};
}

// --- Enumerations and unions

consteval void check_order(std::span<const Variant> variants) {
  for (size_t i = 0; i < variants.size(); ++i) {
    if (variants[i].index != i) table_is_wrong("the rows must follow the declaration's order");
  }
}

/// The compiler spells a value that no enumerator has as a cast, "(E)3".
template <auto value>
consteval bool is_enumerator() {
  std::string_view signature = __PRETTY_FUNCTION__;
  char before_digits = signature[signature.find_last_not_of("0123456789]")];
  return before_digits != ')';
}

template <class E, class Rows>
consteval Type enum_table(Rows) {
  static_assert(!is_enumerator<static_cast<E>(Rows::LISTED)>(),
                "an enumerator is missing from its table");
  check_order(Rows::ENTRIES);
  return {.kind = Kind::Enum, .size = sizeof(E), .variants = Rows::ENTRIES, .rules = Rows::RULES};
}

template <class Held, class... Alternatives>
consteval size_t index_among(const std::variant<Alternatives...>*) {
  constexpr bool matches[] = {std::is_same_v<Held, Alternatives>...};
  size_t index = 0;
  while (!matches[index]) ++index;
  return index;
}

template <class T, class Held>
struct AlternativeAccess {
  static constexpr size_t INDEX = index_among<Held>(static_cast<decltype(T::choice)*>(nullptr));

  static void* emplace(void* one_of) {
    auto* choice = &as<T>(one_of).choice;
    std::destroy_at(choice);
    std::construct_at(choice, std::in_place_index<INDEX>, Held());
    return const_cast<void*>(get(one_of));
  }
  static const void* get(const void* one_of) { return std::get_if<INDEX>(&as<T>(one_of).choice); }
};

template <class T, class Held>
consteval Variant alternative(std::string_view name, std::string_view wire) {
  using Functions = AlternativeAccess<T, Held>;
  Variant variant{.name = name,
                  .wire = wire,
                  .index = Functions::INDEX,
                  .payload = &UNIT,
                  .emplace = Functions::emplace,
                  .get = Functions::get};
  if constexpr (Describable<Held> || !std::is_empty_v<Held>) variant.payload = type_of<Held>;
  return variant;
}

template <class T>
size_t chosen_index(const void* one_of) {
  return as<T>(one_of).choice.index();
}

template <class T, class Rows>
consteval Type union_table(Rows) {
  static_assert(Rows::LISTED == std::variant_size_v<decltype(T::choice)>,
                "an alternative is missing from its table");
  check_order(Rows::ENTRIES);
  return {.kind = Kind::Union,
          .variants = Rows::ENTRIES,
          .rules = Rows::RULES,
          .access = {.count = chosen_index<T>}};
}

// --- Hand-written forms

template <class T, auto make, class Source>
Result<> assign_from(void* object, Source source) {
  as<T>(object) = TRY(make(source));
  return {};
}

template <class T, auto convert, class Target>
Target convert_to(const void* object) {
  if constexpr (std::is_member_pointer_v<decltype(convert)>) {
    return Target((as<T>(object).*convert)());
  } else {
    return Target(convert(as<T>(object)));
  }
}

template <class T, auto parse, auto print>
consteval Type text_table(std::string_view expecting, std::string_view format, Rules rules = {}) {
  return {.kind = Kind::Text,
          .expecting = expecting,
          .format = format,
          .rules = rules,
          .access = {.parse = assign_from<T, parse, std::string_view>,
                     .print = convert_to<T, print, std::string>}};
}

template <class T, auto read, auto write>
consteval Type custom_table(Rules rules) {
  return {
      .kind = Kind::Custom,
      .rules = rules,
      .access = {.read = assign_from<T, read, const Value&>, .write = convert_to<T, write, Value>}};
}

}  // namespace corvel::record::detail
