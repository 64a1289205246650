/*
 * Makes table cells out of times, texts and JSON paths, and orders rows by their sort keys. A key
 * holds nothing, a text, a number or a time. `cmp` settles absent values first, then keys of
 * different kinds by their text, and only then compares like with like.
 */
#include "corvel-cli-core/cell.hpp"

#include <bit>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cli {
namespace {

// Returns a pointer into `value`, or null if the step leads nowhere. In an array the segment must
// be an index within bounds, as the 0 in "nics.0.mac".
const record::Value* step_into(const record::Value& value, std::string_view segment) {
  const auto* elements = value.as_array();
  if (!elements) return value.find(segment);

  const auto index = parse_int<uint64_t>(segment);
  return index && *index < elements->size() ? &(*elements)[*index] : nullptr;
}

/// An integer that orders as the number does in IEEE 754's total order, which has a place for NaN.
int64_t total_order(double number) {
  const auto bits = std::bit_cast<int64_t>(number);
  // Bits of positive numbers already rise with the value, but those of negative ones run
  // backwards. Flipping all but the sign puts -2 below -1, and turns -0.0 into -1, just below +0.0
  // at 0.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

}  // namespace

Cell unless_empty(std::string_view text) {
  return text.empty() ? Cell() : Cell(text);
}

Cell age_now(Time time) {
  return age(time, now());
}

Cell path_cell(const record::Value& value, std::string_view path) {
  const record::Value* current = &value;
  for (auto segment : split(path, ".")) {
    current = step_into(*current, segment);
    if (!current) return {};
  }

  // A `null` at the end of the path shows like a missing one. Strings lose their JSON quotes, and
  // other values print as JSON.
  if (current->is_null()) return {};
  if (auto text = current->as_string()) return *text;
  return current->to_string();
}

SortKey::SortKey(const Cell& cell) {
  if (cell.text()) key_ = *cell.text();
}

std::strong_ordering SortKey::cmp(const SortKey& other) const {
  const bool present = !std::holds_alternative<std::monostate>(key_);
  const bool other_present = !std::holds_alternative<std::monostate>(other.key_);
  // false orders before true, so the absent key comes first, and two absent keys are equal.
  if (!present || !other_present) return present <=> other_present;
  // A number 10 against the text "9" compares as "10" with "9", so the number comes first.
  if (key_.index() != other.key_.index()) return text() <=> other.text();

  if (auto* time = std::get_if<Time>(&key_)) return *time <=> std::get<Time>(other.key_);
  if (auto* text = std::get_if<std::string>(&key_))
    return *text <=> std::get<std::string>(other.key_);
  // Comparing doubles directly gives a partial order, which has no answer for NaN and does not
  // convert to `strong_ordering`.
  return total_order(std::get<double>(key_)) <=> total_order(std::get<double>(other.key_));
}

std::string SortKey::text() const {
  if (auto* time = std::get_if<Time>(&key_)) return time->to_rfc3339();
  if (auto* number = std::get_if<double>(&key_)) return plain_decimal(*number);
  // The key must not be empty, or `std::get` throws; `cmp` returns before calling this for an
  // absent value.
  return std::get<std::string>(key_);
}

}  // namespace corvel::cli
