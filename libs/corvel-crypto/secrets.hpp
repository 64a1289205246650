// Making, comparing and erasing secrets. Plain random bytes come from "corvel-base/random.hpp".
#pragma once

#include <string>
#include <string_view>

namespace corvel::crypto {

/// The system's form of a generated secret: 32 random bytes in unpadded base64url.
std::string generate_secret();

/// Takes a time that depends on the lengths alone, not on where the texts differ.
bool constant_time_equal(std::string_view left, std::string_view right);

/// Overwrites the whole storage of `text`, spare capacity included, and leaves it empty.
void wipe(std::string& text);

}  // namespace corvel::crypto
