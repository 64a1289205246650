// One value as a table shows it, and as a table sorts by it.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "corvel-base/format.hpp"
#include "corvel-base/time.hpp"
#include "corvel-cli-core/format.hpp"

namespace corvel::record {
class Value;
}

namespace corvel::cli {

/// A text, or no value, which prints as "-". Anything converts: a time shows as `rfc3339s`, an
/// absent optional as no value, a union as `wire`, and the rest as `{}` prints it.
class Cell {
 public:
  Cell() = default;
  Cell(std::nullopt_t) {}
  Cell(std::string text) : text_(std::move(text)) {}
  Cell(Time time) : text_(rfc3339s(time)) {}

  template <class T>
  Cell(const std::optional<T>& value) : Cell(value ? Cell(*value) : Cell()) {}

  template <class T>
  Cell(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      text_.emplace(std::string_view(value));
    } else if constexpr (HasText<T>) {
      text_ = value.to_string();
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
      text_ = fmt::format("{}", value);
    } else {
      text_ = wire(value);
    }
  }

  const std::optional<std::string>& text() const { return text_; }

  /// What is printed: the text scrubbed, or "-".
  std::string shown() const { return text_ ? scrub(*text_) : "-"; }

 private:
  std::optional<std::string> text_;
};

/// No value when the text is empty.
Cell unless_empty(std::string_view text);

/// The age of `time` as of `now()`.
Cell age_now(Time time);

/// What a dotted path ("nics.0.mac") finds in a JSON value.
Cell path_cell(const record::Value& value, std::string_view path);

/// Numbers order as numbers, times as times, everything else by its cell's text. An absent value
/// comes first.
class SortKey {
 public:
  SortKey() = default;
  SortKey(Time time) : key_(time) {}
  SortKey(const Cell& cell);

  template <class T>
  SortKey(const std::optional<T>& value) : SortKey(value ? SortKey(*value) : SortKey()) {}

  template <class T>
  SortKey(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
      key_ = static_cast<double>(value);
    } else {
      *this = SortKey(Cell(value));
    }
  }

  std::strong_ordering cmp(const SortKey& other) const;

 private:
  std::string text() const;

  std::variant<std::monostate, std::string, double, Time> key_;
};

}  // namespace corvel::cli
