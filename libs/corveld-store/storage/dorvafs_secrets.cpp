/*
 * Makes, checks, stores and derives the key material of a DorvaFS cluster, and turns certificate
 * streams into text keys and back. Fresh secrets go from `generate` through `secrets_json` into a
 * private file; on the way back each key passes `from_hex` while the JSON is parsed, and
 * `validate` then checks the two key ids. Node keys are not part of the file: `node_key` derives
 * them from the root key on request. The stream key, the identity URI and `parse` share the words
 * of `stream_name`, so changing one of those words changes all three.
 */
#include "corveld-store/storage/dorvafs_secrets.hpp"

#include <string.h>

#include "corvel-base/private_file.hpp"
#include "corvel-base/random.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "dorva-common/fs/root_key.hpp"

namespace corvel::store {
namespace {

constexpr std::string_view WHAT = "the DorvaFS cluster secrets";

Error key_encoding() {
  return Error::of(DorvafsSecretsError{DorvafsSecretsError::Kind::KeyEncoding});
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool valid_key_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  // The loop variable is unsigned because `std::isalnum` is undefined for the negative values that
  // a plain `char` can hold.
  for (const unsigned char c : id) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

CORVEL_TEXT(DorvafsKey, "a string", DorvafsKey::from_hex, &DorvafsKey::to_hex,
            debug_from<DorvafsKey, &DorvafsKey::debug_text>);

// With `deny_unknown`, a misspelt member is refused instead of being passed over.
CORVEL_RECORD(DorvafsClusterSecrets, deny_unknown,
              debug_from<DorvafsClusterSecrets, &DorvafsClusterSecrets::debug_text>,
              FIELD(mount_cap_token_key).secret(), FIELD(mount_issuer_key_id),
              FIELD(admin_cap_token_key).secret(), FIELD(chunk_access_key).secret(),
              FIELD(fs_root_key).secret(), FIELD(fs_root_key_id));

std::string DorvafsSecretsError::message() const {
  if (kind == Kind::KeyEncoding) return "a DorvaFS key must be 64 hex digits";
  return fmt::format("{} must be 1 to 64 characters of letters, digits, '.', '_' or '-'", field);
}

std::string DorvafsSecretsError::debug() const {
  if (kind == Kind::KeyEncoding) return "KeyEncoding";
  return fmt::format("KeyId {{ field: {} }}", quote(field));
}

DorvafsKey DorvafsKey::generate() {
  auto random = random_bytes(32);
  DorvafsKey key;
  // After this copy the random buffer still holds the key, so it is wiped next; a plain `memset`
  // on a buffer about to go away could be optimised out.
  std::copy(random.begin(), random.end(), key.bytes_.begin());
  ::explicit_bzero(random.data(), random.size());
  return key;
}

DorvafsKey DorvafsKey::from_bytes(const std::array<uint8_t, 32>& bytes) {
  DorvafsKey key;
  key.bytes_ = bytes;
  return key;
}

Result<DorvafsKey> DorvafsKey::from_hex(std::string_view text) {
  DorvafsKey key;
  // Checking the length first lets the loop read two characters for each byte without running past
  // the end.
  if (text.size() != 2 * key.bytes_.size()) return key_encoding();
  for (size_t i = 0; i < key.bytes_.size(); ++i) {
    const int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return key_encoding();
    // The shift binds before the `|`: "a7" gives 10 << 4 | 7 = 167.
    key.bytes_[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return key;
}

std::string DorvafsKey::to_hex() const {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes_.size());
  for (const uint8_t byte : bytes_) {
    text.push_back(DIGITS[byte >> 4]);
    text.push_back(DIGITS[byte & 0xf]);
  }
  return text;
}

void DorvafsKey::zeroize() {
  ::explicit_bzero(bytes_.data(), bytes_.size());
}

std::string DorvafsKey::debug_text() const {
  return "DorvafsKey(<redacted>)";
}

DorvafsClusterSecrets DorvafsClusterSecrets::generate() {
  return {.mount_cap_token_key = DorvafsKey::generate(),
          .mount_issuer_key_id = "mount-1",
          .admin_cap_token_key = DorvafsKey::generate(),
          .chunk_access_key = DorvafsKey::generate(),
          .fs_root_key = DorvafsKey::generate(),
          .fs_root_key_id = "root-1"};
}

Result<> DorvafsClusterSecrets::validate() const {
  const std::pair<std::string_view, const std::string&> ids[] = {
      {"mount_issuer_key_id", mount_issuer_key_id}, {"fs_root_key_id", fs_root_key_id}};
  for (const auto& [field, id] : ids) {
    if (!valid_key_id(id)) {
      // `field` views a string literal, so the error may outlive these secrets.
      return Error::of(DorvafsSecretsError{DorvafsSecretsError::Kind::KeyId, field});
    }
  }
  return {};
}

DorvafsKey DorvafsClusterSecrets::node_key(const Uuid& zone_uuid) const {
  // Nothing here is random: the same root key, key id and zone give the same node key again, and a
  // replaced root key changes the keys derived from it.
  const dorva::FsRootKey root{.key_id = fs_root_key_id,
                              .key = dorva::CapabilityKey::from_bytes(fs_root_key.bytes())};
  // `derived` is a plain array with no destructor to wipe it, so it is cleared by hand once `key`
  // has its copy.
  auto derived = root.derive_node_key(dorva::StorageNodeId{zone_uuid}).key.reveal();
  auto key = DorvafsKey::from_bytes(derived);
  ::explicit_bzero(derived.data(), derived.size());
  return key;
}

std::string DorvafsClusterSecrets::debug_text() const {
  return fmt::format("DorvafsClusterSecrets {{ mount_issuer_key_id: {}, fs_root_key_id: {}, .. }}",
                     quote(mount_issuer_key_id), quote(fs_root_key_id));
}

std::string secrets_json(const DorvafsClusterSecrets& secrets) {
  return record::to_json_pretty(secrets);
}

Result<> write_secrets_file(const Path& path, const DorvafsClusterSecrets& secrets) {
  return write_private_file(path, Secret(secrets_json(secrets) + "\n"), WHAT);
}

Result<DorvafsClusterSecrets> read_secrets_file(const Path& path) {
  const auto text = TRY(read_private(path, WHAT));
  // The contexts tell the steps apart: a malformed key fails under "parse {path}", a bad key id
  // under "check {path}".
  auto secrets = TRY(record::from_json<DorvafsClusterSecrets>(text.expose())
                         .context(fmt::format("parse {}", path.string())));
  TRY(secrets.validate().context(fmt::format("check {}", path.string())));
  return secrets;
}

std::string_view stream_name(DorvafsCertRole role) {
  switch (role) {
    case DorvafsCertRole::Master:
      return "master";
    case DorvafsCertRole::StorageDaemon:
      return "storage-daemon";
    case DorvafsCertRole::Chunkd:
      return "chunkd";
    case DorvafsCertRole::Gateway:
      return "gateway";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new role lacks a name.
  return "master";
}

std::string_view metadata_name(DorvafsCertRole role) {
  return role == DorvafsCertRole::StorageDaemon ? "storage_daemon" : stream_name(role);
}

std::string DorvafsCertStream::key() const {
  return fmt::format("dorvafs-{}:{}", stream_name(role), zone_uuid.to_string());
}

std::string DorvafsCertStream::identity_uri() const {
  return fmt::format("urn:dorva:{}:{}", stream_name(role), zone_uuid.to_string());
}

std::optional<DorvafsCertStream> DorvafsCertStream::parse(std::string_view text) {
  constexpr std::string_view PREFIX = "dorvafs-";
  if (!text.starts_with(PREFIX)) return std::nullopt;
  const auto rest = text.substr(PREFIX.size());
  // For "dorvafs-storage-daemon:{zone}" the colon is at 14 of `rest`: the role is the 14
  // characters before it, the zone all that follows.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;

  // A new role must be listed here as well, or `parse` refuses the keys that `key` writes for it.
  for (const auto role : {DorvafsCertRole::Master, DorvafsCertRole::StorageDaemon,
                          DorvafsCertRole::Chunkd, DorvafsCertRole::Gateway}) {
    if (rest.substr(0, colon) != stream_name(role)) continue;
    auto zone = Uuid::parse(rest.substr(colon + 1));
    if (!zone) return std::nullopt;
    DorvafsCertStream stream{.role = role, .zone_uuid = *zone};
    // Writing the key again and comparing refuses any other spelling that `Uuid::parse` may
    // accept, so a stream has a single text form.
    if (stream.key() != text) return std::nullopt;
    return stream;
  }
  return std::nullopt;
}

}  // namespace corvel::store

size_t std::hash<corvel::store::DorvafsCertStream>::operator()(
    const corvel::store::DorvafsCertStream& stream) const {
  // Starting from the role keeps the streams of one zone apart: the multiplier is odd, so no step
  // can merge two different values.
  size_t hash = static_cast<size_t>(stream.role);
  for (const uint8_t byte : stream.zone_uuid.bytes) hash = hash * 1'099'511'628'211u ^ byte;
  return hash;
}
