// The 32 secret bytes behind a token, and the file that holds them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "dorva-common/bytes.hpp"

namespace corvel::dorva {

/// Immutable. Copies share the bytes, which are overwritten when the last of them goes.
class CapabilityKey {
 public:
  static CapabilityKey from_bytes(const Bytes32& bytes);
  static CapabilityKey generate();

  /// The key that HKDF-SHA256, without a salt, expands from this one for `info`.
  CapabilityKey derive(std::string_view info) const;

  /// HMAC-SHA256.
  Bytes32 mac(std::string_view message) const;

  /// Compares in constant time, and fails with `InvalidMac`.
  Result<> verify(std::string_view message, const Bytes32& tag) const;

  /// The bytes themselves, for the one caller that hands a derived key on to the node that
  /// holds it. The copy is the caller's to wipe.
  Bytes32 reveal() const;

  /// Never shows the bytes.
  std::string to_string() const;

 private:
  /// Takes the bytes out of `secret`.
  explicit CapabilityKey(std::string secret);

  std::shared_ptr<const std::string> secret_;
};

/// A file of any other size than 32 bytes is refused, never padded or cut.
Result<Bytes32> read_key_file(const Path& path);

/// Replaces the file durably. The key is at no moment readable by anybody but the owner.
Result<> write_key_file(const Path& path, const Bytes32& key);

}  // namespace corvel::dorva
