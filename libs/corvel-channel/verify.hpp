// The two checks behind every install: that a document comes from the holder of a key (a detached
// minisign signature), and that an artifact is the one the document names (its SHA-256).
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::channel {

struct PublicKey {
  std::string key_id;
  std::string ed25519;
};

/// Reads a minisign public-key file, or its base64 line alone. Fails with a `VerifyError`.
Result<PublicKey> decode_public_key(std::string_view text);

/// `signature` is the content of a .minisig file; the legacy kind, made over the data itself and
/// not its hash, is refused. Fails with a `VerifyError`.
Result<> verify_minisign(std::string_view data, std::string_view signature,
                         std::string_view public_key);

/// `verify_minisign` with the release publisher's key, which is a build setting. In a build that
/// has none, it always fails and says so.
Result<> verify_publisher_signature(std::string_view data, std::string_view signature);

/// `expected` must be 64 lower-case hexadecimal digits. These fail with an `IntegrityError`.
Result<> verify_sha256(std::string_view data, std::string_view expected);
Result<> verify_sha256_hex(std::string_view actual, std::string_view expected);

}  // namespace corvel::channel
