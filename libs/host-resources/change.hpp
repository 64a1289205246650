// What a resource plans to do: a list of changes per resource, and their printed form.
//
//   auto set = ChangeSet::for_resource("file", "/etc/a.conf", false);
//   set.push(Change::create("exists", "/etc/a.conf"));
//   print_changes(std::vector{set});   // file:/etc/a.conf, "  + exists", the value, the summary
//
// The kinds are ordered: an `Update` or a `Delete` touches something that exists already, which
// is what a confirmation asks about.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace host_resources::change {

using corvel::Result;

enum class ChangeKind : uint8_t { Noop = 0, Create = 1, Update = 2, Delete = 3 };

struct Change {
  std::string field;
  std::string before;
  std::string after;
  ChangeKind kind = ChangeKind::Noop;

  /// The value that already is (`before`).
  static Change noop(std::string_view field, std::string value);
  /// The value that comes (`after`).
  static Change create(std::string_view field, std::string value);
  static Change update(std::string_view field, std::string before, std::string after);
  /// The value that goes (`before`).
  static Change remove(std::string_view field, std::string value);

  bool is_destructive() const { return kind >= ChangeKind::Update; }
  bool is_real() const { return kind != ChangeKind::Noop; }
};

/// The changes of one resource. `id` is "KIND:NAME" and names the resource within one plan.
struct ChangeSet {
  std::string id;
  std::vector<Change> changes;
  std::string_view resource_kind;
  bool teardown = false;

  /// `kind` is a word that lives as long as the program, such as "file".
  static ChangeSet for_resource(std::string_view kind, std::string_view name, bool teardown);

  void push(Change change) { changes.push_back(std::move(change)); }
  bool has_changes() const;
  bool has_destructive() const;

  /// Fails with "duplicate resource id(s) in plan: A, B", each id named once, in byte order.
  static Result<> check_unique_ids(std::span<const ChangeSet> sets);
};

/// Whether the printed forms are coloured: only on a terminal, and never with NO_COLOR set, even
/// to nothing.
bool colour_wanted();

/// "  + exists" and the value lines of one change, with or without colour.
std::string display(const Change& change, bool colour);
/// The id line, then every change.
std::string display(const ChangeSet& set, bool colour);
/// Every set, then the line "plan: C to create, U to change, D to destroy" after an empty line.
std::string display(std::span<const ChangeSet> sets, bool colour);

/// `display` of the sets on standard output, each change coloured as `colour_wanted` says when it
/// is printed.
void print_changes(std::span<const ChangeSet> sets);

}  // namespace host_resources::change

template <>
struct fmt::formatter<host_resources::change::Change> : fmt::formatter<fmt::string_view> {
  auto format(const host_resources::change::Change& change, fmt::format_context& context) const {
    const auto text = display(change, host_resources::change::colour_wanted());
    return fmt::formatter<fmt::string_view>::format(text, context);
  }
};

template <>
struct fmt::formatter<host_resources::change::ChangeSet> : fmt::formatter<fmt::string_view> {
  auto format(const host_resources::change::ChangeSet& set, fmt::format_context& context) const {
    const auto text = display(set, host_resources::change::colour_wanted());
    return fmt::formatter<fmt::string_view>::format(text, context);
  }
};
