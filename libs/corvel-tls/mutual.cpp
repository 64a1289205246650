/*
 * Builds functions that set up an SSL_CTX for TLS 1.3 with private roots and one fixed
 * certificate. The server's function runs the client's first and then replaces its verify mode. A
 * handshake gets the certificate through the present callback, whose bare pointer stays valid
 * through the shared key that the returned function holds.
 */
#include "corvel-tls/mutual.hpp"

#include <openssl/ssl.h>

#include "corvel-base/text.hpp"
#include "corvel-crypto/openssl.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"

namespace corvel::tls {

CORVEL_ENUM(ClientAuthMode, MEMBER(None, "None"), MEMBER(MutualTls, "MutualTls"),
            MEMBER(Optional, "Optional"));

namespace {

int present(SSL* connection, void* key) {
  return static_cast<const CertifiedKey*>(key)->present_on(*connection);
}

int verify_flags(ClientAuthMode client_auth) {
  switch (client_auth) {
    case ClientAuthMode::None:
      return SSL_VERIFY_NONE;
    case ClientAuthMode::MutualTls:
      // On a server, SSL_VERIFY_PEER alone still admits a client without a certificate; the second
      // flag refuses it.
      return SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    case ClientAuthMode::Optional:
      return SSL_VERIFY_PEER;
  }
  std::unreachable();
}

}  // namespace

http::TlsConfig mutual_client_config(const MutualPeer& peer) {
  return [trust = client_config(peer.roots), key = peer.key,
          suites = join(peer.cipher_suites, ":")](SSL_CTX& context) {
    trust(context);
    SSL_CTX_set_cert_cb(&context, present, const_cast<CertifiedKey*>(key.get()));
    crypto::require(SSL_CTX_set_min_proto_version(&context, TLS1_3_VERSION) &&
                    SSL_CTX_set_ciphersuites(&context, suites.c_str()));
  };
}

http::TlsConfig mutual_server_config(const MutualPeer& peer, ClientAuthMode client_auth) {
  return [as_client = mutual_client_config(peer), client_auth](SSL_CTX& context) {
    as_client(context);
    // Has to follow as_client, which sets SSL_VERIFY_PEER and would otherwise undo this choice.
    SSL_CTX_set_verify(&context, verify_flags(client_auth), nullptr);

    // Without a name for its sessions, a server that verifies clients refuses to resume one.
    constexpr std::string_view SESSIONS = "mutual";
    SSL_CTX_set_session_id_context(&context, crypto::bytes_of(SESSIONS), SESSIONS.size());
  };
}

}  // namespace corvel::tls
