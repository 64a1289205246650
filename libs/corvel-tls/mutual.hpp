// TLS 1.3 between peers that each hold a certificate from one private authority. A configuration,
// or a copy of it, must outlive the contexts that it was applied to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvel-http/client.hpp"
#include "corvel-record/described.hpp"
#include "corvel-tls/bundle.hpp"
#include "corvel-tls/root_store.hpp"

namespace corvel::tls {

/// How a server treats client certificates.
enum class ClientAuthMode {
  None,       ///< Asks for none.
  MutualTls,  ///< Requires one that chains to the roots.
  Optional,   ///< Verifies one that is offered, and admits a client that offers none.
};
CORVEL_DESCRIBED_ENUM(ClientAuthMode);

struct MutualPeer {
  /// All that is trusted; the system's roots are not.
  RootStore roots;
  std::shared_ptr<const CertifiedKey> key;
  /// The TLS 1.3 suites to speak, by their registered names.
  std::vector<std::string> cipher_suites;
};

http::TlsConfig mutual_client_config(const MutualPeer& peer);
http::TlsConfig mutual_server_config(const MutualPeer& peer, ClientAuthMode client_auth);

}  // namespace corvel::tls
