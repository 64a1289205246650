// The compact binary encoding of the token family, over which every MAC is computed. It has no
// header, names or filler, and each value has exactly one spelling:
//
//   u8                one byte              optional      0, or 1 and the value
//   u16, u32, u64     LEB128                enumeration   its index, then a variant's fields
//   string, list      length, then content  record        its fields, in the order of its table
//   UUID              0x10 and 16 bytes     fixed array   its elements, without a length
//
// Failures carry `CapabilityTokenError::Serialization`.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"

namespace corvel::dorva {

/// Fails only on a type that the table above does not cover.
Result<std::string> encode(record::AnyRef value);

/// Accepts exactly the byte strings that `encode` writes.
Result<> decode_into(std::string_view bytes, record::AnyOut out);

template <class T>
Result<T> decode(std::string_view bytes) {
  T value{};
  TRY(decode_into(bytes, value));
  return value;
}

}  // namespace corvel::dorva
