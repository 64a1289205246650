/*
 * Generates, compares and erases secrets, using OpenSSL where an ordinary comparison or overwrite
 * would not do.
 */
#include "corvel-crypto/secrets.hpp"

#include <openssl/crypto.h>

#include "corvel-base/random.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-crypto/openssl.hpp"

namespace corvel::crypto {

std::string generate_secret() {
  return base64url_encode(random_bytes(32));
}

bool constant_time_equal(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         CRYPTO_memcmp(bytes_of(left), bytes_of(right), left.size()) == 0;
}

void wipe(std::string& text) {
  // Growing to the capacity never reallocates, and brings the spare bytes within reach of the
  // overwrite.
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace corvel::crypto
