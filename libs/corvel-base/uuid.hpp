// A 128-bit identifier. It prints hyphenated in lower case and orders by its bytes.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  /// Reads 32 digits, the hyphenated form, or that form in braces or after "urn:uuid:".
  static Result<Uuid> parse(std::string_view text);

  /// Reads only the hyphenated form, with digits of either case; for texts where a uuid must
  /// look like one.
  static std::optional<Uuid> parse_hyphenated(std::string_view text);

  /// A new random identifier (version 4).
  static Uuid random();

  /// The first 16 bytes of a digest, marked with `version` (5 for a name hashed with SHA-1).
  static Uuid from_digest(std::string_view digest, int version);

  bool is_nil() const { return *this == Uuid{}; }
  std::string to_string() const;

  /// The 32 digits without hyphens.
  std::string simple() const;

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace corvel
