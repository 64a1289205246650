// Key material that the control plane keeps for its own use and never hands out through the API:
// the credentials of an ACME account, the data center's channel-signing key pair, and the names of
// the per-deployment secrets held as raw bytes. The secret members never show in a debug form.
#pragma once

#include <string>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// The fixed name of a per-deployment secret that the store holds as raw bytes.
enum class SystemKey {
  IdentityHmac,  ///< the HMAC-SHA256 key over an instance's identity triple in its metadata
};
CORVEL_DESCRIBED_ENUM(SystemKey);

/// One account per ACME directory: the directory URL is the record's identity.
struct AcmeAccountRecord {
  std::string directory_url;
  std::string contact;           ///< a mailto: URL
  std::string credentials_json;  ///< the ACME client's own, private key included; opaque here
  Time created_at;
  bool operator==(const AcmeAccountRecord&) const = default;
  CORVEL_DESCRIBED;
};

/// The minisign key pair with which the control plane signs its in-cluster channel manifests.
struct ChannelSigningKeyRecord {
  std::string public_key;  ///< the two-line public key file
  std::string secret_key;  ///< the secret key file, without a passphrase
  Time created_at;
  bool operator==(const ChannelSigningKeyRecord&) const = default;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
