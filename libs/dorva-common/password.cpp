/*
 * Hashes new passwords with a fresh salt at a fixed cost, and checks given ones against the stored
 * text.
 */
#include "dorva-common/password.hpp"

#include "corvel-base/random.hpp"
#include "corvel-crypto/argon2.hpp"

namespace corvel::dorva {
namespace {

// Both limits count bytes, not characters: in UTF-8, four letters "é" already make up 8.
constexpr size_t MIN_LENGTH = 8;
constexpr size_t MAX_LENGTH = 128;
constexpr size_t SALT_SIZE = 16;
// 19456 KiB is 19 MiB for each hash. A change affects new hashes only, since stored ones carry
// their own costs.
constexpr crypto::Argon2Cost COST{.memory_kib = 19456, .passes = 2, .lanes = 1};

Error argon2_error(const Error& error) {
  return Error::of(PasswordError::Argon2, fmt::format("argon2 error: {}", error.joined()));
}

}  // namespace

Result<std::string> hash_password(std::string_view password) {
  if (password.size() < MIN_LENGTH) {
    return Error::of(PasswordError::TooShort,
                     fmt::format("password too short: {} < {}", password.size(), MIN_LENGTH));
  }
  if (password.size() > MAX_LENGTH) {
    return Error::of(PasswordError::TooLong,
                     fmt::format("password too long: {} > {}", password.size(), MAX_LENGTH));
  }

  auto stored = crypto::argon2id_hash(password, random_bytes(SALT_SIZE), COST);
  if (!stored) return argon2_error(stored.error());
  return stored;
}

// No length limits apply here, so changing them locks out no stored password. A wrong password is
// `false`, not an error.
Result<bool> verify_password(std::string_view password, std::string_view stored) {
  const auto matches = crypto::argon2_matches(password, stored);
  if (!matches) return argon2_error(matches.error());
  return matches;
}

}  // namespace corvel::dorva
