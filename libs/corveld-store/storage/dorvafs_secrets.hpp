// The secret material that the zones of one file-storage cluster share, and the names of their
// certificate streams. A key never shows in a debug form or a message, and is overwritten with
// zero when it goes. The secrets file is JSON that only its owner can read; it is written new,
// never over an existing file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// Why secret material is malformed. It has no cause of its own.
struct DorvafsSecretsError {
  enum class Kind { KeyEncoding, KeyId };
  Kind kind = Kind::KeyEncoding;
  std::string_view field;  ///< The offending member of a `KeyId`.

  std::string message() const;
  std::string debug() const;
};

/// 32 secret bytes. Its text is 64 hexadecimal digits, written in lower case.
class DorvafsKey {
 public:
  DorvafsKey() = default;
  DorvafsKey(const DorvafsKey&) = default;
  DorvafsKey& operator=(const DorvafsKey&) = default;
  ~DorvafsKey() { zeroize(); }

  static DorvafsKey generate();
  static DorvafsKey from_bytes(const std::array<uint8_t, 32>& bytes);
  /// Either case of digit; anything but 64 of them fails with `KeyEncoding`.
  static Result<DorvafsKey> from_hex(std::string_view text);

  std::string to_hex() const;
  const std::array<uint8_t, 32>& bytes() const { return bytes_; }
  /// Overwrites the bytes with zero, in writes that the compiler keeps.
  void zeroize();

  /// "DorvafsKey(<redacted>)".
  std::string debug_text() const;

  bool operator==(const DorvafsKey&) const = default;
  CORVEL_DESCRIBED;

 private:
  std::array<uint8_t, 32> bytes_{};
};

/// The keys and key ids of one cluster: the content of its secrets file.
struct DorvafsClusterSecrets {
  DorvafsKey mount_cap_token_key;
  std::string mount_issuer_key_id;
  DorvafsKey admin_cap_token_key;
  DorvafsKey chunk_access_key;
  DorvafsKey fs_root_key;
  std::string fs_root_key_id;
  CORVEL_DESCRIBED;

  /// Four fresh random keys, "mount-1" and "root-1".
  static DorvafsClusterSecrets generate();

  /// The key ids, mount first; the keys always hold 32 bytes. Fails with `KeyId`.
  Result<> validate() const;

  /// HKDF-SHA256 of the root key for this zone, the one derivation of the storage tokens.
  DorvafsKey node_key(const Uuid& zone_uuid) const;

  /// The type and the two key ids; never a key.
  std::string debug_text() const;
};

/// Pretty JSON, two spaces a level, with the members in their declared order.
std::string secrets_json(const DorvafsClusterSecrets& secrets);

/// Creates `path`, which must not exist, owner-only from birth, writes the JSON and a line break
/// and flushes it to disk.
Result<> write_secrets_file(const Path& path, const DorvafsClusterSecrets& secrets);

/// Refuses a file that its group or others may read, or a link; then reads and validates it.
Result<DorvafsClusterSecrets> read_secrets_file(const Path& path);

/// The file-storage services that hold a certificate.
enum class DorvafsCertRole { Master, StorageDaemon, Chunkd, Gateway };

/// "storage-daemon" in stream keys, identity URIs and service instances.
std::string_view stream_name(DorvafsCertRole role);
/// "storage_daemon" in metadata key names.
std::string_view metadata_name(DorvafsCertRole role);

/// The certificate line of one role on one zone.
struct DorvafsCertStream {
  DorvafsCertRole role = DorvafsCertRole::Master;
  Uuid zone_uuid;

  /// "dorvafs-{role}:{zone}".
  std::string key() const;
  /// "urn:dorva:{role}:{zone}", the zone's name in its certificate of that role.
  std::string identity_uri() const;
  /// Only a key in its canonical form, as `key` writes it.
  static std::optional<DorvafsCertStream> parse(std::string_view text);

  auto operator<=>(const DorvafsCertStream&) const = default;
};

}  // namespace corvel::store

template <>
struct std::hash<corvel::store::DorvafsCertStream> {
  size_t operator()(const corvel::store::DorvafsCertStream& stream) const;
};
