// The checks that operator-supplied text passes before a store operation writes it. Each is a pure
// function; the first failing step decides, and the failure names the field by the label given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::store {

/// Not empty, at most `limit` bytes, no white space at either end, no "\" (nor "/" unless
/// allowed), no ASCII control byte. Fails with an `InvalidInput`.
Result<> check_basics(std::string_view field, std::string_view value, size_t limit,
                      bool allow_slash);

/// The name of a record: 63 bytes, no "/".
Result<> name(std::string_view field, std::string_view value);
/// 255 bytes, "/" admitted.
Result<> username(std::string_view field, std::string_view value);
/// 512 bytes, "/" admitted.
Result<> fingerprint(std::string_view field, std::string_view value);

/// Free text that shows as it reads: no control character but tab and line feed (a carriage
/// return only before a line feed) and nothing invisible.
Result<> display_text(std::string_view field, std::string_view value);

/// The text without the characters that `display_text` refuses, carriage returns included.
std::string strip_hidden_controls(std::string_view text);

/// The invisible formatting characters that `display_text` refuses and the strip removes.
bool is_invisible(char32_t c);

/// Exactly "aa:bb:cc:dd:ee:ff" in lower case.
Result<> mac(std::string_view field, std::string_view value);

/// Twelve hexadecimal digits once spaces, "-", "." and ":" are gone, as "aa:bb:cc:dd:ee:ff".
/// Fails with a store conflict.
Result<std::string> canonical_mac(std::string_view text);

/// An upstream router's MAC in canonical form: a unicast address that is not all zeros.
Result<std::optional<std::string>> gateway_mac(const std::optional<std::string>& value);

}  // namespace corvel::store
