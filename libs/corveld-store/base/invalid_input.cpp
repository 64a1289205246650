/*
 * Turns the failure of a text check into one message that begins with the field's name. The
 * alternative held in the variant picks the wording, and a reserved character passes through the
 * quoting helper so that it appears escaped.
 */
#include "corveld-store/base/invalid_input.hpp"

#include "corvel-base/format.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::store {

std::string quoted_char(char32_t character) {
  // quote escapes for text between double quotes, and single quotes reverse the need: here the
  // apostrophe takes the backslash and the double quote goes bare.
  if (character == '\'') return R"('\'')";
  if (character == '"') return R"('"')";
  std::string text;
  append_utf8(text, character);
  auto inner = quote(text);
  // Swaps the outer double quotes for single ones: a slash comes back as three characters, of
  // which substr(1, 1) keeps the middle one.
  return "'" + inner.substr(1, inner.size() - 2) + "'";
}

std::string InvalidInput::to_string() const {
  return std::visit(
      [this](const auto& fault) -> std::string {
        using T = std::decay_t<decltype(fault)>;
        // The last branch serves InvisibleChar. A new alternative that also has a character member
        // would compile and silently get that message, so it needs a branch of its own.
        if constexpr (std::is_same_v<T, Empty>)
          return fmt::format("{} is empty", field);
        else if constexpr (std::is_same_v<T, TooLong>)
          return fmt::format("{} exceeds {} bytes ({} given)", field, fault.limit, fault.given);
        else if constexpr (std::is_same_v<T, ReservedChar>)
          return fmt::format("{} contains {} which is reserved for key separators", field,
                             quoted_char(fault.character));
        else if constexpr (std::is_same_v<T, ControlByte>)
          return fmt::format("{} contains control byte 0x{:02x}", field, fault.byte);
        else if constexpr (std::is_same_v<T, Whitespace>)
          return fmt::format("{} has leading or trailing whitespace", field);
        else if constexpr (std::is_same_v<T, NotCanonicalMac>)
          return fmt::format("{} {} is not a canonical MAC address (aa:bb:cc:dd:ee:ff)", field,
                             quote(fault.text));
        else
          return fmt::format("{} contains the invisible character U+{:04X}; remove it", field,
                             static_cast<uint32_t>(fault.character));
      },
      kind);
}

}  // namespace corvel::store
