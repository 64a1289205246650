#include "corvel-tls/client.hpp"

#include <memory>
#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "corvel-crypto/openssl.hpp"
#include "corvel-tls/system_roots.hpp"
#include "corvel-tls/x509.hpp"

namespace corvel::tls {
namespace {

/// A renewed authority may keep its name and change its key, and OpenSSL tries only the first root
/// of a name. So the signature decides which of them are offered to it.
void add_issuers_of(X509* certificate, const RootStore& roots, STACK_OF(X509) * candidates) {
  const unsigned char* name = nullptr;
  size_t size = 0;
  if (!X509_NAME_get0_der(X509_get_issuer_name(certificate), &name, &size)) return;

  for (const auto der : roots.with_subject({reinterpret_cast<const char*>(name), size})) {
    auto root = decode_certificate(der);
    EVP_PKEY* key = root ? X509_get0_pubkey(root.get()) : nullptr;
    if (key && X509_verify(certificate, key) == 1) push(candidates, std::move(root));
  }
  ERR_clear_error();
}

/// OpenSSL's own verification, against those roots at which the peer's chain could end.
int verify_chain(X509_STORE_CTX* verification, void* store) {
  const auto& roots = *static_cast<const RootStore*>(store);
  const CertificateStack candidates(sk_X509_new_null());

  // What the peer sent, its own certificate included.
  const auto* chain = X509_STORE_CTX_get0_untrusted(verification);
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    add_issuers_of(sk_X509_value(chain, i), roots, candidates.get());
  }

  // An anchor is trusted because it is in the store, whether or not it signed itself.
  X509_STORE_CTX_set_flags(verification, X509_V_FLAG_PARTIAL_CHAIN);
  X509_STORE_CTX_set0_trusted_stack(verification, candidates.get());
  return X509_verify_cert(verification) == 1;
}

void verify_against(SSL_CTX& context, RootStore& roots) {
  SSL_CTX_set_verify(&context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(&context, verify_chain, &roots);
}

}  // namespace

void install_default_crypto_provider() {
  crypto::require(OPENSSL_init_ssl(0, nullptr));
}

RootStore build_root_cert_store_blocking() {
  auto store = system_root_cert_store();
  load_dc_anchors_blocking(store);
  return store;
}

http::TlsConfig client_config(RootStore roots) {
  return [shared = std::make_shared<RootStore>(std::move(roots))](SSL_CTX& context) {
    verify_against(context, *shared);
  };
}

http::TlsConfig build_tls_client_config_blocking() {
  struct LazyRoots {
    std::once_flag loaded;
    RootStore store;
  };
  return [roots = std::make_shared<LazyRoots>()](SSL_CTX& context) {
    std::call_once(roots->loaded, [&] { roots->store = build_root_cert_store_blocking(); });
    verify_against(context, roots->store);
  };
}

http::Client build_http_client() {
  return build_http_client_with_headers({});
}

http::Client build_http_client_with_headers(http::Headers default_headers) {
  return http::Client({
      .default_headers = std::move(default_headers),
      .tls = build_tls_client_config_blocking(),
  });
}

}  // namespace corvel::tls
