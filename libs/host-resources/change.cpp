/*
 * Records what a plan does to each resource as before and after values, and renders those records
 * as text. The factories of `Change` fill the side that the one-change `display` reads for that
 * kind, and every longer printed form is built by appending its result. The two whole-plan forms
 * share `plan_text` and differ only in where the colour decision comes from. Printing does not
 * look for repeated ids; that is the separate job of `check_unique_ids`.
 */
#include "host-resources/change.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include <unistd.h>

#include "corvel-base/text.hpp"

namespace host_resources::change {
namespace {

struct Look {
  char symbol;
  std::string_view colour;
};

// The switch covers the four kinds without a default; the last return is reached only by a value
// outside them, which prints as an uncoloured "?".
Look look_of(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Noop:
      return {'=', "\x1b[2m"};
    case ChangeKind::Create:
      return {'+', "\x1b[32m"};
    case ChangeKind::Update:
      return {'~', "\x1b[33m"};
    case ChangeKind::Delete:
      return {'-', "\x1b[31m"};
  }
  return {'?', ""};
}

constexpr std::string_view RESET = "\x1b[0m";

}  // namespace

// The value goes to `before` alone, and `display` prints no value line for a Noop.
Change Change::noop(std::string_view field, std::string value) {
  return {std::string(field), std::move(value), {}, ChangeKind::Noop};
}

Change Change::create(std::string_view field, std::string value) {
  return {std::string(field), {}, std::move(value), ChangeKind::Create};
}

Change Change::update(std::string_view field, std::string before, std::string after) {
  return {std::string(field), std::move(before), std::move(after), ChangeKind::Update};
}

Change Change::remove(std::string_view field, std::string value) {
  return {std::string(field), std::move(value), {}, ChangeKind::Delete};
}

ChangeSet ChangeSet::for_resource(std::string_view kind, std::string_view name, bool teardown) {
  // `id` is a fresh string, but `resource_kind` keeps the caller's view, so a `kind` taken from a
  // temporary would dangle.
  return {fmt::format("{}:{}", kind, name), {}, kind, teardown};
}

bool ChangeSet::has_changes() const {
  return std::ranges::any_of(changes, &Change::is_real);
}

bool ChangeSet::has_destructive() const {
  return std::ranges::any_of(changes, &Change::is_destructive);
}

Result<> ChangeSet::check_unique_ids(std::span<const ChangeSet> sets) {
  // The views point into the ids of `sets`, which stay in place for the whole call.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> repeated;
  for (const auto& set : sets)
    if (!seen.insert(set.id).second) repeated.push_back(set.id);
  if (repeated.empty()) return {};

  // `unique` drops only neighbours, so the sort must come first: ids B, A, B, A, B give the
  // repeats B, A, B, then A, B, B, and the message names A, B.
  std::ranges::sort(repeated);
  repeated.erase(std::ranges::unique(repeated).begin(), repeated.end());
  return corvel::fail("duplicate resource id(s) in plan: {}", corvel::join(repeated, ", "));
}

bool colour_wanted() {
  return ::isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
}

std::string display(const Change& change, bool colour) {
  const auto [symbol, sequence] = look_of(change.kind);
  // The reset comes before the line feed, so the value lines below stay uncoloured.
  auto text = fmt::format("  {}{} {}{}\n", colour ? sequence : "", symbol, change.field,
                          colour ? RESET : "");
  switch (change.kind) {
    case ChangeKind::Noop:
      break;
    case ChangeKind::Create:
      text += fmt::format("      {}\n", change.after);
      break;
    case ChangeKind::Delete:
      text += fmt::format("      {}\n", change.before);
      break;
    case ChangeKind::Update:
      text += fmt::format("      before: {}\n      after:  {}\n", change.before, change.after);
      break;
  }
  return text;
}

std::string display(const ChangeSet& set, bool colour) {
  auto text = set.id + "\n";
  for (const auto& change : set.changes) text += display(change, colour);
  return text;
}

namespace {

/// The sets and the summary, with `colour` asked anew for each change.
template <class Colour>
std::string plan_text(std::span<const ChangeSet> sets, Colour colour) {
  std::string text;
  size_t created = 0, changed = 0, destroyed = 0;
  for (const auto& set : sets) {
    text += set.id + "\n";
    for (const auto& change : set.changes) {
      text += display(change, colour());
      // Each comparison adds 0 or 1. A Noop is printed but counted nowhere: one Create and one
      // Noop give "1 to create, 0 to change, 0 to destroy".
      created += change.kind == ChangeKind::Create;
      changed += change.kind == ChangeKind::Update;
      destroyed += change.kind == ChangeKind::Delete;
    }
  }
  text += fmt::format("\nplan: {} to create, {} to change, {} to destroy\n", created, changed,
                      destroyed);
  return text;
}

}  // namespace

std::string display(std::span<const ChangeSet> sets, bool colour) {
  return plan_text(sets, [colour] { return colour; });
}

void print_changes(std::span<const ChangeSet> sets) {
  const auto text = plan_text(sets, colour_wanted);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Without the flush the text could sit in the stdio buffer and appear after something written
  // straight to the descriptor.
  std::fflush(stdout);
}

}  // namespace host_resources::change
