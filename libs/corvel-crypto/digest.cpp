/*
 * Computes digests with OpenSSL and builds HMAC, HKDF and version 5 UUIDs from them. A `Hasher`
 * owns one context that its constructor sets up, `update` feeds and `finish` restarts. The
 * one-shot digests run through a short-lived `Hasher`, and HKDF through repeated HMACs.
 */
#include "corvel-crypto/digest.hpp"

#include <utility>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "corvel-base/text.hpp"
#include "corvel-crypto/openssl.hpp"

namespace corvel::crypto {
namespace {

constexpr std::size_t SHA256_SIZE = 32;

const EVP_MD* method_of(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::Sha1:
      return EVP_sha1();
    case Algorithm::Sha256:
      return EVP_sha256();
    case Algorithm::Sha512:
      return EVP_sha512();
    case Algorithm::Blake2b512:
      return EVP_blake2b512();
  }
  // A new enumerator needs a case above, since arriving here is undefined behaviour.
  std::unreachable();
}

}  // namespace

// The lambda is needed because `EVP_MD_CTX_free` names a function object here, which does not
// convert to the deleter's pointer type.
Hasher::Hasher(Algorithm algorithm)
    : context_(EVP_MD_CTX_new(), [](EVP_MD_CTX* context) { EVP_MD_CTX_free(context); }) {
  require(context_ && EVP_DigestInit_ex(context_.get(), method_of(algorithm), nullptr));
}

void Hasher::update(std::string_view data) {
  require(EVP_DigestUpdate(context_.get(), data.data(), data.size()));
}

std::string Hasher::finish() {
  std::string result(EVP_MAX_MD_SIZE, '\0');
  unsigned size = 0;
  require(EVP_DigestFinal_ex(context_.get(), writable_bytes_of(result), &size));
  // With no method given, the context keeps its algorithm and starts a new message.
  require(EVP_DigestInit_ex(context_.get(), nullptr, nullptr));
  result.resize(size);
  return result;
}

std::string Hasher::finish_hex() {
  return to_hex(finish());
}

std::string digest(Algorithm algorithm, std::string_view data) {
  Hasher hasher(algorithm);
  hasher.update(data);
  return hasher.finish();
}

std::string digest_hex(Algorithm algorithm, std::string_view data) {
  return to_hex(digest(algorithm, data));
}

std::string sha256(std::string_view data) {
  return digest(Algorithm::Sha256, data);
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256(data));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::string mac(SHA256_SIZE, '\0');
  require(HMAC(EVP_sha256(), bytes_of(key), static_cast<int>(key.size()), bytes_of(data),
               data.size(), writable_bytes_of(mac), nullptr));
  return mac;
}

// Written over HMAC because the crypto libraries that we build against share no HKDF interface.
std::string hkdf_sha256(std::string_view secret, std::string_view salt, std::string_view info,
                        std::size_t length) {
  // The block counter is one byte and starts at 1, so 255 blocks of 32 bytes are the limit.
  require(length <= 255 * SHA256_SIZE);
  const auto key = hmac_sha256(salt, secret);

  std::string output;
  std::string block;
  for (int counter = 1; output.size() < length; ++counter) {
    // Each block covers the one before it, empty at first. For 42 bytes two blocks make 64, and
    // the resize drops the last 22.
    block = hmac_sha256(key, block + std::string(info) + static_cast<char>(counter));
    output += block;
  }
  output.resize(length);
  return output;
}

Uuid uuid_v5(const Uuid& name_space, std::string_view name) {
  const auto input = std::string(name_space.bytes.begin(), name_space.bytes.end()).append(name);
  return Uuid::from_digest(digest(Algorithm::Sha1, input), 5);
}

}  // namespace corvel::crypto
