// Keys, tags and digests have 32 bytes; the crypto library speaks of bytes as strings.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvel::dorva {

using Bytes32 = std::array<uint8_t, 32>;

inline std::string_view view_of(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The first 32 of `bytes`.
inline Bytes32 to_bytes32(std::string_view bytes) {
  Bytes32 array{};
  std::ranges::copy(bytes.substr(0, array.size()), array.begin());
  return array;
}

}  // namespace corvel::dorva
