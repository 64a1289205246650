// Reading and writing JSON. A record is written in the order of its table, a `Value` with its keys
// sorted. A read stops at the first fault in document order and fails with a `ReadError`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"
#include "corvel-record/read_error.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {

/// After a failure, `out` holds nothing of use.
Result<> read_json(std::string_view text, AnyOut out);
Result<> read_value(const Value& value, AnyOut out);

/// Reads the value that the text begins with and looks at nothing after it, as a peer that sends
/// one document per message may expect.
Result<> read_json_prefix(std::string_view text, AnyOut out);

/// Either reading, giving also the path of every key that no table names ("nodes[0].colour"), once
/// each, in the order of the text. Nothing else tells of them.
Result<> read_json(std::string_view text, AnyOut out, std::vector<std::string>& skipped);
Result<> read_json_prefix(std::string_view text, AnyOut out, std::vector<std::string>& skipped);

/// `from_json(text)` without a type gives the generic value.
template <class T = Value>
Result<T> from_json(std::string_view text) {
  T out{};
  TRY(read_json(text, out));
  return Result<T>(std::in_place, std::move(out));
}

template <class T>
Result<T> from_json_prefix(std::string_view text) {
  T out{};
  TRY(read_json_prefix(text, out));
  return Result<T>(std::in_place, std::move(out));
}

template <class T>
Result<T> from_value(const Value& value) {
  T out{};
  TRY(read_value(value, out));
  return Result<T>(std::in_place, std::move(out));
}

/// Neither form ends in a line break. Bytes that are not UTF-8 are written as U+FFFD.
std::string to_json(AnyRef value);
std::string to_json_pretty(AnyRef value);

}  // namespace corvel::record
