// A self-signed certificate for a server that has no authority behind it, such as the installer
// before the data center exists: a new P-256 key, signed with ECDSA and SHA-256 by itself.
#pragma once

#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

struct ssl_ctx_st;

namespace corvel::tls {

struct SelfSignedRequest {
  std::string common_name;
  /// One subject alternative name each, in this order: an IP address entry for a name that reads
  /// as an address, otherwise a DNS name, which must be ASCII.
  std::vector<std::string> names;
  Time not_before;
  Time not_after;
};

struct SelfSigned {
  std::string certificate_pem;
  /// PKCS#8.
  std::string key_pem;
  std::string certificate_der;
};

/// The step that failed, the cause of the error.
enum class SelfSignedStep { Key, Names, Sign };

Result<SelfSigned> make_self_signed(const SelfSignedRequest& request);

/// Makes the context serve this certificate chain and key, given as PEM text.
Result<> use_pem_identity(ssl_ctx_st& context, const std::string& chain_pem,
                          const std::string& key_pem);

}  // namespace corvel::tls
