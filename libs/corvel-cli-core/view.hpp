// The table layout of a record type, as constant data.
//
//   constexpr Column DISK_COLUMNS[] = {
//       column<&Disk::id, short_id>("shortid"),
//       column<&Disk::name>("name"),
//       column<&Disk::size_bytes, human_bytes>("size").right(),
//       column<&Disk::created_at, age_now>("age"),
//       column<[](const Disk& disk) { return disk.tags.size(); }>("tags"),
//   };
//   constinit const View<Disk> DISK{
//       {.default_list = "shortid,name,size", .long_list = "name,age", .default_sort = "-age"},
//       DISK_COLUMNS};
//
// A column names a value of the record and, optionally, how to show it. It sorts by the value, not
// by what is shown. A view that lists an unknown column, or has one of another type, does not
// compile.
#pragma once

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-cli-core/cell.hpp"
#include "corvel-cli-core/output.hpp"

namespace corvel::cli {

enum class Align { Left, Right };

namespace detail {

template <class Member, class Record>
Record record_of(Member Record::*);
template <class Value, class Record>
Record record_of(Value (*)(const Record&));
template <class Lambda>
auto record_of(Lambda lambda) -> decltype(record_of(+lambda))
  requires std::is_class_v<Lambda>;

/// The record type that a member pointer, function or lambda reads.
template <auto Get>
using RecordOf = decltype(record_of(Get));

template <auto Get>
decltype(auto) value_of(const void* row) {
  return std::invoke(Get, *static_cast<const RecordOf<Get>*>(row));
}

/// A `Show` that does not take optionals is applied only to a value that is there.
template <auto Get, auto Show>
Cell cell_of(const void* row) {
  const auto& value = value_of<Get>(row);
  if constexpr (std::is_null_pointer_v<decltype(Show)>) {
    return value;
  } else if constexpr (std::is_invocable_v<decltype(Show), decltype(value)>) {
    return Show(value);
  } else {
    return value ? Cell(Show(*value)) : Cell();
  }
}

template <auto Get>
SortKey key_of(const void* row) {
  return value_of<Get>(row);
}

}  // namespace detail

struct Column {
  std::string_view name;
  const std::type_info* record;
  Cell (*cell)(const void* row);
  SortKey (*key)(const void* row);
  Align align = Align::Left;

  consteval Column right() const { return {name, record, cell, key, Align::Right}; }

  /// Orders by another value of the record than the one shown.
  template <auto Get>
  consteval Column sorted_by() const {
    if (record != &typeid(detail::RecordOf<Get>)) throw "the sort key is of another record type";
    return {name, record, cell, detail::key_of<Get>, align};
  }
};

/// `Get` is a pointer to a member, or a function or lambda of the record.
template <auto Get, auto Show = nullptr>
consteval Column column(std::string_view name) {
  return {name, &typeid(detail::RecordOf<Get>), detail::cell_of<Get, Show>, detail::key_of<Get>};
}

/// A `Get` for a member of a member: `column<within<&Row::disk, &Disk::name>>("name")`.
template <auto Outer, auto Inner>
auto within(const detail::RecordOf<Outer>& row) {
  return (row.*Outer).*Inner;
}

/// Column names parted by commas, as `--output` and `--sort` take them.
struct ColumnLists {
  std::string_view default_list;
  std::string_view long_list;
  std::string_view default_sort;
};

/// A column that was asked for: one of the view's, or else a dotted path into the raw record.
struct Selected {
  std::string name;
  const Column* column = nullptr;

  std::string header() const;
  Align align() const { return column ? column->align : Align::Left; }
};

/// One entry of a sort specification.
struct SortTerm {
  Selected by;
  bool descending = false;
};

/// A view without its record type, which is all that the renderer needs.
class AnyView {
 public:
  constexpr const Column* column(std::string_view name) const {
    const auto found = std::ranges::find(columns_, name, &Column::name);
    return found == columns_.end() ? nullptr : &*found;
  }

  /// What the flags choose: `--output`, else the long or the default list.
  Result<std::vector<Selected>> select(const OutputArgs& output) const;

  /// What the flags sort by: `--sort`, else the default.
  Result<std::vector<SortTerm>> sort_terms(const OutputArgs& output) const;

  /// Refuses flags that this view could not print with. A listing asks before its first request.
  Result<> check(const OutputArgs& output) const;

 protected:
  consteval AnyView(const std::type_info& record, ColumnLists lists,
                    std::span<const Column> columns)
      : lists_(lists), columns_(columns) {
    for (const auto& each : columns) {
      if (each.record != &record) throw "a column is of another record type";
    }
    for (auto list : {lists.default_list, lists.long_list, lists.default_sort}) {
      while (!list.empty()) {
        const auto entry = list.substr(0, list.find(','));
        if (!column(entry.substr(entry.starts_with('-')))) throw "a list names an unknown column";
        list.remove_prefix(std::min(entry.size() + 1, list.size()));
      }
    }
  }

 private:
  std::string known_columns() const;

  ColumnLists lists_;
  std::span<const Column> columns_;
};

template <class T>
class View : public AnyView {
 public:
  consteval View(ColumnLists lists, std::span<const Column> columns)
      : AnyView(typeid(T), lists, columns) {}
};

}  // namespace corvel::cli
