// The failure of a text check. Its message names the field: "vpc exceeds 63 bytes (64 given)".
//
// A check returns it as `Error::of(InvalidInput{...})`; a store rule hands it on as a
// `StoreError::Conflict` through `as_store_error`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace corvel::store {

struct InvalidInput {
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct TooLong {
    size_t given, limit;
    bool operator==(const TooLong&) const = default;
  };
  struct ReservedChar {
    char32_t character;
    bool operator==(const ReservedChar&) const = default;
  };
  struct ControlByte {
    uint8_t byte;
    bool operator==(const ControlByte&) const = default;
  };
  struct Whitespace {
    bool operator==(const Whitespace&) const = default;
  };
  struct NotCanonicalMac {
    std::string text;
    bool operator==(const NotCanonicalMac&) const = default;
  };
  struct InvisibleChar {
    char32_t character;
    bool operator==(const InvisibleChar&) const = default;
  };

  /// A constant: "vpc", "template name".
  std::string_view field;
  std::variant<Empty, TooLong, ReservedChar, ControlByte, Whitespace, NotCanonicalMac,
               InvisibleChar>
      kind;

  std::string to_string() const;
  std::string message() const { return to_string(); }
  bool operator==(const InvalidInput&) const = default;
};

/// A character between single quotes, escaped as the debug form of a text escapes it.
std::string quoted_char(char32_t character);

}  // namespace corvel::store
