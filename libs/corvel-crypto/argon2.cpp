/*
 * Makes and checks Argon2 password hashes through the argon2 library. Hashing uses Argon2id, while
 * checking takes the variant from the stored text's prefix and leaves parsing to the library.
 */
#include "corvel-crypto/argon2.hpp"

#include <argon2.h>

#include "corvel-crypto/openssl.hpp"

namespace corvel::crypto {
namespace {

constexpr uint32_t HASH_SIZE = 32;

Error failure(int code) {
  // Only a decoding failure gets the "parse" context, which sets a malformed stored text apart
  // from other failures.
  const Error error(argon2_error_message(code));
  return code == ARGON2_DECODING_FAIL ? error.context("parse") : error;
}

argon2_type variant_of(std::string_view stored) {
  if (stored.starts_with("$argon2i$")) return Argon2_i;
  if (stored.starts_with("$argon2d$")) return Argon2_d;
  return Argon2_id;
}

}  // namespace

Result<std::string> argon2id_hash(std::string_view password, std::string_view salt,
                                  Argon2Cost cost) {
  // The computed length includes the closing NUL; `find` below cuts the text there.
  std::string text(argon2_encodedlen(cost.passes, cost.memory_kib, cost.lanes,
                                     static_cast<uint32_t>(salt.size()), HASH_SIZE, Argon2_id),
                   '\0');
  const int code = argon2id_hash_encoded(cost.passes, cost.memory_kib, cost.lanes,
                                         bytes_of(password), password.size(), bytes_of(salt),
                                         salt.size(), HASH_SIZE, text.data(), text.size());
  if (code != ARGON2_OK) return failure(code);
  return text.substr(0, text.find('\0'));
}

Result<bool> argon2_matches(std::string_view password, std::string_view stored) {
  // The library reads a C string and would stop at a NUL, ignoring whatever follows it.
  if (stored.contains('\0')) return failure(ARGON2_DECODING_FAIL);

  const int code = argon2_verify(std::string(stored).c_str(), bytes_of(password), password.size(),
                                 variant_of(stored));
  // A mismatch is an answer, not a failure.
  if (code != ARGON2_OK && code != ARGON2_VERIFY_MISMATCH) return failure(code);
  return code == ARGON2_OK;
}

}  // namespace corvel::crypto
