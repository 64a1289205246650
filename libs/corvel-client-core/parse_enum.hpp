// An enumeration of an API from its wire text. Unlike a reader of JSON, this never falls back on a
// catch-all: a text that a person gave is either a member or a mistake.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::client {

template <record::DescribedEnum E>
Result<E> parse_enum(std::string_view text) {
  if (auto member = record::from_wire_name<E>(text)) return *member;
  return fail("invalid value");
}

}  // namespace corvel::client
