// The tie between an argument and the field that receives its values, with the field's type erased
// so that the parser is compiled once. `Args::add` makes bindings; commands never do.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-args/value.hpp"

namespace corvel::args {

/// Names arguments by where their fields lie: one field, or a struct and so every field in it.
class Fields {
 public:
  template <class T>
  Fields(const T& field) : begin_(&field), size_(sizeof(T)) {}

  bool contains(const void* field) const;

 private:
  const void* begin_;
  std::size_t size_;
};

struct Binding {
  void* field = nullptr;
  void (*parser)() = nullptr;  // its real type is known to `store` alone

  /// Parses `text` into the field. A list is emptied by its `first` value and grows by the others.
  Result<> (*store)(const Binding& self, std::string_view text, bool first) = nullptr;

  bool optional = false;
  bool repeats = false;
  bool is_path = false;  // completes as a file name, and need not be UTF-8
};

namespace detail {

template <class T>
struct Shape {
  using Value = T;
  static constexpr bool OPTIONAL = false;
  static constexpr bool REPEATS = false;

  static void put(T& field, Value value, bool) { field = std::move(value); }
};

template <class T>
struct Shape<std::vector<T>> {
  using Value = T;
  static constexpr bool OPTIONAL = false;
  static constexpr bool REPEATS = true;

  static void put(std::vector<T>& field, Value value, bool first) {
    if (first) {
      field.clear();
    }
    field.push_back(std::move(value));
  }
};

template <class T>
struct Shape<std::optional<T>> {
  using Value = Shape<T>::Value;
  static constexpr bool OPTIONAL = true;
  static constexpr bool REPEATS = Shape<T>::REPEATS;

  static void put(std::optional<T>& field, Value value, bool first) {
    if constexpr (REPEATS) {
      Shape<T>::put(field ? *field : field.emplace(), std::move(value), first);
    } else {
      field = std::move(value);
    }
  }
};

template <class Field, class Parser>
Result<> store(const Binding& self, std::string_view text, bool first) {
  auto value = TRY(reinterpret_cast<Parser>(self.parser)(text));
  Shape<Field>::put(*static_cast<Field*>(self.field), std::move(value), first);
  return {};
}

}  // namespace detail

template <class Field, class Parsed>
Binding bind_field(Field& field, Parsed (*parser)(std::string_view)) {
  return {.field = &field,
          .parser = reinterpret_cast<void (*)()>(parser),
          .store = detail::store<Field, decltype(parser)>,
          .optional = detail::Shape<Field>::OPTIONAL,
          .repeats = detail::Shape<Field>::REPEATS,
          .is_path = std::same_as<typename detail::Shape<Field>::Value, std::filesystem::path>};
}

template <class Field>
Binding bind_field(Field& field) {
  return bind_field(field, parse_value<typename detail::Shape<Field>::Value>);
}

template <class Field>
std::vector<Choice> choices_of() {
  return value_choices<typename detail::Shape<Field>::Value>();
}

}  // namespace corvel::args
