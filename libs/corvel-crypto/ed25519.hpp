// Ed25519 signatures (RFC 8032) over raw keys: a 32-byte seed, a 32-byte public key and 64-byte
// signatures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::crypto {

inline constexpr std::size_t ED25519_KEY_SIZE = 32;
inline constexpr std::size_t ED25519_SIGNATURE_SIZE = 64;

/// These two fail only on a seed of the wrong length.
Result<std::string> ed25519_public_key(std::string_view seed);
Result<std::string> ed25519_sign(std::string_view seed, std::string_view message);

/// False also for a key or a signature of the wrong length.
bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature);

}  // namespace corvel::crypto
