// The API keys of managed DNS providers, through which the control plane publishes its DNS-01
// challenges, and what of them may be shown: the key never leaves in a reply or a debug form. With
// them, the cloud-init datasource of an image and the known NoCloud vendors.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

enum class DnsProviderKind { GandiLivedns, Cloudflare, Unknown };
CORVEL_DESCRIBED_ENUM(DnsProviderKind);

/// A provider's API key. Its JSON form is the key's text; its debug form hides it.
struct DnsProviderSecret {
  Secret key;

  /// Keeps the key as given, surrounding white space included; refuses one of white space alone.
  static Result<DnsProviderSecret> create(std::string key);
  std::string debug() const { return "DnsProviderSecret([REDACTED])"; }

  bool operator==(const DnsProviderSecret&) const = default;
  CORVEL_DESCRIBED;
};

struct DnsProviderCredentialMetadata {
  std::string reference;
  DnsProviderKind provider = DnsProviderKind::Unknown;
  Time created_at, updated_at;
  bool operator==(const DnsProviderCredentialMetadata&) const = default;
  CORVEL_DESCRIBED;
};

/// One stored credential, filed under the operator's reference. It has no schema: it is never
/// published.
struct DnsProviderCredential {
  std::string reference;
  DnsProviderKind provider = DnsProviderKind::Unknown;
  DnsProviderSecret api_key;
  Time created_at;
  Time updated_at;  ///< the latest rotation
  bool operator==(const DnsProviderCredential&) const = default;
  CORVEL_DESCRIBED;

  /// Everything but the key, and nothing derived from it.
  DnsProviderCredentialMetadata metadata() const;
};

/// 1 to 64 bytes of [a-z0-9_-./], namespaced by "/" but with no empty or ".." segment.
Result<> validate_dns_provider_credential_ref(std::string_view reference);

/// The datasource an image is built to consume; only `Nocloud` makes a seed disk.
enum class CloudinitDatasource { Nocloud, Unknown };
CORVEL_DESCRIBED_ENUM(CloudinitDatasource);

/// One of the cloud-image vendors of the import library, by its exact identifier.
bool is_known_nocloud_vendor(std::string_view vendor);

}  // namespace corvel::store
