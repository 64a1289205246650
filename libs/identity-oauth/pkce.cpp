/*
 * The challenge hashes the verifier's text, not bytes decoded from it; the 32-byte digest gives 43
 * unpadded base64url characters.
 */
#include "identity-oauth/pkce.hpp"

#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-crypto/secrets.hpp"

namespace corvel::oauth {

PkcePair PkcePair::generate() {
  const Secret verifier(crypto::generate_secret());
  return {verifier, crypto::base64url_encode(crypto::sha256(verifier.expose()))};
}

}  // namespace corvel::oauth
