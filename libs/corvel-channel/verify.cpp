/*
 * Checks minisign signatures and SHA-256 digests. `verify_minisign` decodes the key, then the
 * signature, and only then does `check_signature` do the cryptography. The helpers return plain
 * errors, and `failing_as` turns each stage's failure into its own case of `VerifyError`.
 * `verify_publisher_signature` takes the same path with the key from the build settings. The
 * digest checks stand apart and fail with an `IntegrityError`.
 */
#include "corvel-channel/verify.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-channel/errors.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/ed25519.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-settings/settings.hpp"

namespace corvel::channel {
namespace {

// "Ed" marks a signature over the data itself and "ED" one over its BLAKE2b-512 hash. Public keys
// carry "Ed" too, so `decode_packet` has to accept both.
constexpr std::string_view PLAIN_ALGORITHM = "Ed";
constexpr std::string_view PREHASHED_ALGORITHM = "ED";
constexpr size_t ALGORITHM_SIZE = 2;
constexpr size_t KEY_ID_SIZE = 8;

/// The base64 line of a key or a signature.
struct Packet {
  std::string algorithm;
  std::string key_id;
  std::string payload;
};

struct Signature {
  Packet packet;
  std::string trusted_comment;
  /// Signs the signature together with the trusted comment.
  std::string global;
};

Error invalid_encoding() {
  return fail("Invalid encoding in minisign data");
}

// A wrong length gets the same error as bad base64, so callers can slice the bytes without
// checking again.
Result<std::string> decode_line(std::string_view line, size_t size) {
  auto bytes = crypto::base64_decode(line);
  if (!bytes || bytes->size() != size) return invalid_encoding();
  return bytes;
}

Result<Packet> decode_packet(std::string_view line, size_t payload_size) {
  // The exact length is 2 + 8 + 32 = 42 bytes for a key and 2 + 8 + 64 = 74 for a signature.
  const auto bytes = TRY(decode_line(line, ALGORITHM_SIZE + KEY_ID_SIZE + payload_size));
  Packet packet{
      .algorithm = bytes.substr(0, ALGORITHM_SIZE),
      .key_id = bytes.substr(ALGORITHM_SIZE, KEY_ID_SIZE),
      .payload = bytes.substr(ALGORITHM_SIZE + KEY_ID_SIZE),
  };
  if (packet.algorithm != PLAIN_ALGORITHM && packet.algorithm != PREHASHED_ALGORITHM) {
    return fail("This signature algorithm is not supported by this implementation");
  }
  return packet;
}

Result<Signature> decode_signature(std::string_view text) {
  // Comes before the split into lines, so that binary input is reported as such and not as a file
  // with too few lines.
  TRY(check_utf8(text).context("not utf-8"));

  const auto all = lines(text);
  // The size is tested before `all[2]` is touched. The first line, an untrusted comment, is never
  // looked at, nor is anything after the fourth.
  const auto comment = all.size() >= 4 ? strip_prefix(all[2], "trusted comment: ") : std::nullopt;
  if (!comment) return invalid_encoding();
  return Signature{
      .packet = TRY(decode_packet(all[1], crypto::ED25519_SIGNATURE_SIZE)),
      .trusted_comment = std::string(*comment),
      .global = TRY(decode_line(all[3], crypto::ED25519_SIGNATURE_SIZE)),
  };
}

Result<> check_signature(std::string_view data, const Signature& signature, const PublicKey& key) {
  const auto& [packet, trusted_comment, global] = signature;
  // The key id is only a label. Comparing it first gives a wrong key its own message, while the
  // proof lies in the verifications below.
  if (packet.key_id != key.key_id) {
    return fail("The signature was created with a different key than the one provided");
  }
  // Refuses the legacy "Ed" kind, which decoding let through.
  if (packet.algorithm != PREHASHED_ALGORITHM) return fail("Unexpected signature algorithm");

  const auto hash = crypto::digest(crypto::Algorithm::Blake2b512, data);
  // The first signature covers the hash of the data, the second covers the first followed by the
  // trusted comment. Without the second, "release 7" could become "release 8" unnoticed.
  if (!crypto::ed25519_verify(key.ed25519, hash, packet.payload) ||
      !crypto::ed25519_verify(key.ed25519, packet.payload + trusted_comment, global)) {
    return fail("The signature verification failed");
  }
  return {};
}

/// Reports a failure as that case of `VerifyError`.
template <class Case, class T>
Result<T> failing_as(Result<T> result) {
  // `joined` keeps the whole chain of messages, such as "not utf-8: invalid utf-8 sequence".
  if (!result) return Error::of<VerifyError>(Case{result.error().joined()});
  return result;
}

bool is_lower_hex_digit(char c) {
  return is_hex_digit(c) && !is_upper(c);
}

}  // namespace

Result<PublicKey> decode_public_key(std::string_view text) {
  // Trimmed first, because blank lines at the top would shift the key away from index 1.
  text = trim(text);
  const auto all = lines(text);

  // In a key file the base64 is on the second line. A single line yields "" here, which fails, and
  // the whole text is then tried as the base64. If both fail, the second error is the one
  // reported.
  auto packet = decode_packet(all.size() >= 2 ? all[1] : "", crypto::ED25519_KEY_SIZE);
  if (!packet) packet = decode_packet(text, crypto::ED25519_KEY_SIZE);

  auto key = TRY(failing_as<VerifyError::InvalidPublicKey>(std::move(packet)));
  return PublicKey{.key_id = std::move(key.key_id), .ed25519 = std::move(key.payload)};
}

Result<> verify_minisign(std::string_view data, std::string_view signature,
                         std::string_view public_key) {
  const auto key = TRY(decode_public_key(public_key));
  const auto decoded = TRY(failing_as<VerifyError::InvalidSignature>(decode_signature(signature)));
  return failing_as<VerifyError::BadSignature>(check_signature(data, decoded, key));
}

Result<> verify_publisher_signature(std::string_view data, std::string_view signature) {
  // Decoding an empty key would fail as well, but only with "Invalid encoding"; this names the
  // build setting instead.
  if (settings::PUBLISHER_PUBLIC_KEY.empty()) {
    return Error::of<VerifyError>(VerifyError::InvalidPublicKey{
        "this program was built without one (the build setting CORVEL_PUBLISHER_PUBLIC_KEY)"});
  }
  return verify_minisign(data, signature, settings::PUBLISHER_PUBLIC_KEY);
}

Result<> verify_sha256(std::string_view data, std::string_view expected) {
  return verify_sha256_hex(crypto::sha256_hex(data), expected);
}

Result<> verify_sha256_hex(std::string_view actual, std::string_view expected) {
  // Checked before the comparison, so two equal but malformed texts never pass. Upper-case digits
  // are refused, not folded.
  if (expected.size() != 64 || !all_bytes(expected, is_lower_hex_digit)) {
    return Error::of<IntegrityError>(IntegrityError::MalformedExpected{std::string(expected)});
  }
  if (actual != expected) {
    return Error::of<IntegrityError>(
        IntegrityError::Mismatch{.expected = std::string(expected), .actual = std::string(actual)});
  }
  return {};
}

}  // namespace corvel::channel
