// What a record reader says it expected when it meets input of the wrong shape: the text between
// ", expected " and the position of its error, so that a table can name each reader's shape.
#pragma once

#include <string>
#include <string_view>

#include "corvel-record/json.hpp"

namespace corvel::testing {

/// "read" when `json` is read as a `T`; otherwise the expectation of the reader's error, or the
/// whole message when it names none. `true` is read by no record type.
template <class T>
std::string expected_by(std::string_view json = "true") {
  auto read = record::from_json<T>(json);
  if (read) return "read";
  const auto message = read.error().message();
  const auto at = message.find(", expected ");
  const auto end = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(at + 11, end - at - 11);
}

}  // namespace corvel::testing
