// Mutual TLS between the object-storage services: both sides present the service's certificate and
// trust only its CA bundle, over TLS 1.3 with one cipher suite. Every failure carries a `TlsError`.
#pragma once

#include <string>
#include <vector>

#include "corvel-crypto/encoding.hpp"
#include "corvel-tls/mutual.hpp"
#include "dorva-common/identity.hpp"

namespace corvel::dorva {

enum class TlsError { Io, Pem, KeyMismatch, EmptyCaBundle, TlsStack };

using tls::ClientAuthMode;

/// Three PEM files: the chain (leaf first), its private key, and the CA bundle.
struct TlsPaths {
  std::string cert;
  std::string key;
  std::string ca;
  CORVEL_DESCRIBED;
};

struct CryptoProvider {
  std::vector<std::string> cipher_suites;
};

CryptoProvider dorva_crypto_provider();

/// Starts up the TLS library, once. The cipher suites bind the configurations that are loaded
/// here, and no other connection of the process.
void install_dorva_crypto_provider();

/// The certificates of the file as DER, in order; there is at least one.
Result<std::vector<std::string>> load_certs(const Path& path);

/// The first private key of the file: PKCS#1, PKCS#8 or SEC1.
Result<crypto::PemSection> load_private_key(const Path& path);

/// Passes over a certificate that cannot be an anchor, as long as one can.
Result<tls::RootStore> load_ca_store(const Path& path);

/// Immutable. It, or a copy, must outlive the connections that it configures.
struct TlsConfig {
  /// The service's own certificate, as DER.
  std::string leaf;
  http::TlsConfig server_config;
  http::TlsConfig client_config;

  static Result<TlsConfig> load(const TlsPaths& paths, ClientAuthMode client_auth);

  Result<ServiceIdentity> identity() const { return identity_from_der(leaf); }

  /// Shows no certificate or key.
  std::string to_string() const;
};

}  // namespace corvel::dorva
