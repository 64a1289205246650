/*
 * Derives public keys, signs and verifies with OpenSSL's Ed25519 over raw key bytes. The first two
 * build a key from the seed through `private_key`, which returns an error for a wrong length,
 * while later OpenSSL failures end the process. Verifying folds every failure into false.
 */
#include "corvel-crypto/ed25519.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "corvel-crypto/openssl.hpp"

namespace corvel::crypto {
namespace {

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Context = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;

Result<Key> private_key(std::string_view seed) {
  // Checked first because OpenSSL would refuse another length too, and `require` would then end
  // the process.
  if (seed.size() != ED25519_KEY_SIZE)
    return fail("an Ed25519 seed has {} bytes, not {}", ED25519_KEY_SIZE, seed.size());

  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes_of(seed), seed.size()));
  require(key != nullptr);
  return key;
}

}  // namespace

Result<std::string> ed25519_public_key(std::string_view seed) {
  const auto key = TRY(private_key(seed));
  std::string public_key(ED25519_KEY_SIZE, '\0');
  auto size = public_key.size();
  require(EVP_PKEY_get_raw_public_key(key.get(), writable_bytes_of(public_key), &size) == 1);
  return public_key;
}

Result<std::string> ed25519_sign(std::string_view seed, std::string_view message) {
  const auto key = TRY(private_key(seed));
  const Context context(EVP_MD_CTX_new());
  // No digest is named, since Ed25519 does its own hashing and takes the message whole.
  require(context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1);

  std::string signature(ED25519_SIGNATURE_SIZE, '\0');
  auto size = signature.size();
  require(EVP_DigestSign(context.get(), writable_bytes_of(signature), &size, bytes_of(message),
                         message.size()) == 1);
  return signature;
}

bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature) {
  // OpenSSL returns null for a key of the wrong length, which the `key &&` below turns into false.
  const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(public_key),
                                            public_key.size()));
  const Context context(EVP_MD_CTX_new());
  const bool valid =
      key && context &&
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message),
                       message.size()) == 1;
  // A refused key or signature can leave entries in the thread's error queue, which a later
  // `take_openssl_error` would report as its own.
  ERR_clear_error();
  return valid;
}

}  // namespace corvel::crypto
