// The code by which an operator approves a waiting compute node, the token by which the node's
// agent polls meanwhile, and the one written form of an issuer URL.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/random.hpp"

namespace corvel::store {

/// Gives this many bytes from a cryptographically secure generator.
using RandomBytes = std::function<std::string(size_t)>;

/// Six characters of "0123456789ABCDEFGHJKMNPQRSTVWXYZ"; not checked for being in use.
std::string generate_claim_code(const RandomBytes& random = random_bytes);

/// "ABC-DEF"; a text that is not six bytes long comes back as it is.
std::string format_claim_code(std::string_view code);

/// The code an operator typed, without white space and hyphens and in upper case; none unless that
/// is six characters of the alphabet. O, I, L and U are not read as digits.
std::optional<std::string> normalize_claim_code(std::string_view typed);

/// 32 lowercase hex digits of 16 random bytes.
std::string generate_poll_token(const RandomBytes& random = random_bytes);

/// Without any "/" at its end; nothing else changes.
std::string normalize_issuer_url(std::string_view url);

}  // namespace corvel::store
