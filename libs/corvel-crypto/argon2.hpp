// Password hashes (RFC 9106) as PHC strings: "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::crypto {

struct Argon2Cost {
  uint32_t memory_kib;
  uint32_t passes;
  uint32_t lanes;
};

/// Argon2id, version 19, with a hash of 32 bytes.
Result<std::string> argon2id_hash(std::string_view password, std::string_view salt,
                                  Argon2Cost cost);

/// Hashes with the variant, version, costs and salt of `stored`. A text that is no such string
/// fails under the phrase "parse".
Result<bool> argon2_matches(std::string_view password, std::string_view stored);

}  // namespace corvel::crypto
