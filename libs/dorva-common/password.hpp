// Stored passwords: Argon2id in the PHC string format. Every failure carries a `PasswordError`.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::dorva {

enum class PasswordError { TooShort, TooLong, Argon2 };

/// The text to store for a password of 8 to 128 bytes, under a new salt.
Result<std::string> hash_password(std::string_view password);

/// Whether the password matches, at the costs that `stored` records. Fails only when `stored` is
/// of no use.
Result<bool> verify_password(std::string_view password, std::string_view stored);

}  // namespace corvel::dorva
