// A server's certificate bundle, read into the form in which it is served. Every failure carries a
// `BundleError`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"
#include "corvel-tls/bundle_paths.hpp"

struct ssl_st;

namespace corvel::tls {

struct BundleError {
  enum class Kind { Read, NoCertificates, InvalidPem, NoPrivateKey, InvalidMetadata, KeyMismatch };

  Kind kind;
  Path path;
  /// What the system, the reader or the TLS library said.
  std::string reason;

  std::string message() const;
};

/// The content of bundle.json.
struct BundleMeta {
  std::string certificate_id;
  /// The server names that choose this bundle; "*.example.com" stands for exactly one label.
  std::vector<std::string> names;
  std::string issuer;
  std::string not_after;
  uint64_t generation = 0;
  CORVEL_DESCRIBED;
};

/// A certificate chain and the private key that belongs to it.
class CertifiedKey {
 public:
  virtual ~CertifiedKey() = default;

  /// Makes this the certificate of a connection whose handshake is under way.
  virtual bool present_on(ssl_st& connection) const = 0;
};

Result<std::shared_ptr<const CertifiedKey>> parse_certified_key(std::string_view chain_pem,
                                                                std::string_view key_pem);

/// One bundle, ready to serve.
struct Slot {
  std::string dir;
  /// The digests of the two files, by which a reload sees that nothing has changed.
  std::string chain_sha256;
  std::string key_sha256;
  std::optional<BundleMeta> meta;
  std::shared_ptr<const CertifiedKey> key;

  static Result<Slot> load(const BundlePaths& paths);

  std::span<const std::string> names() const;
};

/// Whether the two lists would serve the same certificates under the same names.
bool slots_equivalent(std::span<const Slot> a, std::span<const Slot> b);

}  // namespace corvel::tls
