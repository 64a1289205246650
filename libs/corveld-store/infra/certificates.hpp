// The TLS material of the control plane's own zones and its bookkeeping: stored bundles of the
// data center's wildcard certificate, the issuance lease and status, the one-shot tokens with
// which a new zone fetches its certificate, and the FoundationDB certificate authority. Private
// keys are `Secret`s: they travel in the JSON form and never show in a debug form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// How a stored bundle's private key is protected at rest.
enum class CertBundleEncryption { None, KekV1, Unknown };
CORVEL_DESCRIBED_ENUM(CertBundleEncryption);

/// What a bootstrap token redeems for. Absent means `DnsWildcard`.
enum class CertPurpose {
  DnsWildcard,
  FdbMember,
  DorvafsMaster,
  DorvafsStorageDaemon,
  DorvafsChunkd,
  DorvafsGateway,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(CertPurpose);

struct NewCertificateBundle {
  std::vector<std::string> names;
  std::string chain_pem;
  Secret private_key_pem;
  Time not_before;
  Time not_after;
  std::string acme_order_url;
  Time issued_at;
  CertBundleEncryption encryption = CertBundleEncryption::None;
  CORVEL_DESCRIBED;
};

struct CertificateBundleRef {
  std::string zone;
  uint64_t version = 0;
  std::vector<std::string> names;
  Time not_after;
  CORVEL_DESCRIBED;
};

/// Versions rise by one per zone from 1; a renewal is a new version with a new key.
struct CertificateBundle {
  std::string zone;
  uint64_t version = 0;
  std::vector<std::string> names;
  std::string chain_pem;
  Secret private_key_pem;
  Time not_before;
  Time not_after;
  std::string acme_order_url;
  Time issued_at;
  CertBundleEncryption encryption = CertBundleEncryption::None;
  CORVEL_DESCRIBED;

  /// Zone, version, names and expiry: nothing secret.
  CertificateBundleRef to_ref() const;
};

/// At most one per zone.
struct CertIssuanceLease {
  std::string holder;
  Time expires_at;
  CORVEL_DESCRIBED;

  /// Another holder's lease that still runs at `now` (holders compare as exact bytes).
  bool bars(std::string_view other, Time now) const;
  /// The end of a lease taken at `now` for `ttl`: no earlier than `now`, and stopping at the
  /// latest deadline instead of passing it.
  static Time expiry(Time now, Duration ttl);
};

struct CertIssuanceStatus {
  std::string zone;
  std::optional<Time> last_attempt;
  std::optional<Time> last_success;
  std::optional<std::string> last_error;
  uint32_t consecutive_failures = 0;
  CORVEL_DESCRIBED;
};

struct CertBootstrapToken {
  Uuid id;
  std::string zone;
  CertPurpose purpose = CertPurpose::DnsWildcard;
  std::optional<Uuid> zone_uuid;
  std::string description;
  std::string secret_hash;
  Time created_at;
  Time expires_at;
  std::optional<Time> consumed_at;
  CORVEL_DESCRIBED;

  /// Spends the token at `now` when `secret_hash` matches (compared in constant time), it has
  /// not expired (`expires_at` is later than `now`) and it is unspent; false, unchanged,
  /// otherwise, without saying which check failed.
  bool redeem(std::string_view secret_hash, Time now);
};

struct FdbCaRecord {
  std::string cert_pem;
  Secret key_pem;
  Time created_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
