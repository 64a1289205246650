/*
 * Keeps a key in one shared string on the heap, computes MACs and derived keys from it, and moves
 * raw keys to and from files. A derived key is a `CapabilityKey` like its parent, with the same
 * wiping at the end.
 */
#include "dorva-common/key.hpp"

#include "corvel-base/random.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/secrets.hpp"
#include "dorva-common/token_error.hpp"

namespace corvel::dorva {
namespace {

using enum CapabilityTokenError;

constexpr size_t KEY_SIZE = std::tuple_size_v<Bytes32>;

// The shared pointer shows the string as const, but its deleter receives the original non-const
// pointer, which the wipe needs in order to write.
void wipe_and_delete(std::string* secret) {
  crypto::wipe(*secret);
  delete secret;
}

Error io_error(const Path& path, const Error& error) {
  return error.wrapped_in(Io, fmt::format("I/O error at {}: {}", path, error));
}

}  // namespace

CapabilityKey::CapabilityKey(std::string secret)
    : secret_(new std::string(std::move(secret)), wipe_and_delete) {}

CapabilityKey CapabilityKey::from_bytes(const Bytes32& bytes) {
  return CapabilityKey(std::string(view_of(bytes)));
}

CapabilityKey CapabilityKey::generate() {
  return CapabilityKey(random_bytes(KEY_SIZE));
}

CapabilityKey CapabilityKey::derive(std::string_view info) const {
  return CapabilityKey(crypto::hkdf_sha256(*secret_, "", info, KEY_SIZE));
}

Bytes32 CapabilityKey::mac(std::string_view message) const {
  return to_bytes32(crypto::hmac_sha256(*secret_, message));
}

Result<> CapabilityKey::verify(std::string_view message, const Bytes32& tag) const {
  // An ordinary comparison may stop at the first differing byte, and its duration would then tell
  // how much of a guessed tag was right.
  if (crypto::constant_time_equal(view_of(mac(message)), view_of(tag))) return {};
  return refuse(InvalidMac, "invalid MAC");
}

Bytes32 CapabilityKey::reveal() const {
  return to_bytes32(*secret_);
}

std::string CapabilityKey::to_string() const {
  return R"(CapabilityKey { key: "<redacted>" })";
}

Result<Bytes32> read_key_file(const Path& path) {
  auto content = read_file(path);
  if (!content) return io_error(path, content.error());

  const size_t size = content->size();
  const auto key = to_bytes32(*content);
  // Wiped before the size is judged, so that the buffer is cleared for a refused file too.
  crypto::wipe(*content);

  // A key saved with a trailing newline has 33 bytes and is refused.
  if (size == KEY_SIZE) return key;
  return refuse(KeyFileLength, "key file must be exactly {} bytes, got {} at {}", KEY_SIZE, size,
                path);
}

Result<> write_key_file(const Path& path, const Bytes32& key) {
  const auto written = write_atomic(path, view_of(key), OWNER_ONLY);
  if (!written) return io_error(path, written.error());
  return {};
}

}  // namespace corvel::dorva
