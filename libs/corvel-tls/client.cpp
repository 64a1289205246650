#include "corvel-tls/client.hpp"

#include <list>
#include <memory>
#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "corvel-crypto/openssl.hpp"
#include "corvel-crypto/start.hpp"
#include "corvel-tls/system_roots.hpp"
#include "corvel-tls/x509.hpp"

namespace corvel::tls {
namespace {

/// Roots that are read when a handshake first needs them.
class LazyRoots {
 public:
  explicit LazyRoots(std::function<RootStore()> load) : load_(std::move(load)) {}

  const RootStore& get() {
    std::call_once(loaded_, [&] { store_ = load_(); });
    return store_;
  }

 private:
  std::function<RootStore()> load_;
  std::once_flag loaded_;
  RootStore store_;
};

/// All of these are trusted. The cheapest to read comes first, and spares the others if it has
/// the root that a server needs.
using TrustSources = std::list<LazyRoots>;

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

bool any_unexpired(const STACK_OF(X509) * certificates) {
  for (int i = 0; i < sk_X509_num(certificates); ++i) {
    if (X509_cmp_current_time(X509_get0_notAfter(sk_X509_value(certificates, i))) > 0) return true;
  }
  return false;
}

/// The roots at which a peer's chain, its own certificate included, could end.
CertificateStack candidate_roots(const STACK_OF(X509) * chain, TrustSources& sources) {
  CertificateStack candidates(sk_X509_new_null());
  for (auto& source : sources) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      add_issuers_of(sk_X509_value(chain, i), source.get(), candidates.get());
    }
    if (any_unexpired(candidates.get())) break;
  }
  return candidates;
}

/// OpenSSL's own verification, against the candidate roots alone.
int verify_chain(X509_STORE_CTX* verification, void* sources) {
  const auto roots = candidate_roots(X509_STORE_CTX_get0_untrusted(verification),
                                     *static_cast<TrustSources*>(sources));

  // An anchor is trusted because it is in the store, whether or not it signed itself.
  X509_STORE_CTX_set_flags(verification, X509_V_FLAG_PARTIAL_CHAIN);
  X509_STORE_CTX_set0_trusted_stack(verification, roots.get());
  return X509_verify_cert(verification) == 1;
}

http::TlsConfig trusting(std::initializer_list<std::function<RootStore()>> loaders) {
  auto sources = std::make_shared<TrustSources>(loaders.begin(), loaders.end());
  return [sources](SSL_CTX& context) {
    SSL_CTX_set_verify(&context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(&context, verify_chain, sources.get());
  };
}

RootStore dc_anchors() {
  RootStore store;
  load_dc_anchors_blocking(store);
  return store;
}

RootStore extra_roots() {
  RootStore store;
  store.add_pem(extra_roots_pem());
  return store;
}

}  // namespace

void install_default_crypto_provider() {
  crypto::start_openssl();
}

RootStore build_root_cert_store_blocking() {
  auto store = system_root_cert_store();
  store.add_pem(extra_roots_pem());
  load_dc_anchors_blocking(store);
  return store;
}

http::TlsConfig client_config(RootStore roots) {
  return trusting({[roots = std::move(roots)] { return roots; }});
}

http::TlsConfig build_tls_client_config_blocking() {
  return trusting(
      {dc_anchors, extra_roots, cert_file_roots, [] { return system_root_cert_store(); }});
}

http::TlsConfig builtin_tls_client_config() {
  return trusting({[] { return builtin_root_cert_store(); }});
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

http::Client build_bounded_client(const http::FetchLimits& limits) {
  return http::Client(bounded_client_options(limits));
}

http::Client build_bounded_client(const http::FetchLimits& limits, http::TlsConfig tls) {
  return http::Client(bounded_client_options(limits, std::move(tls)));
}

http::ClientOptions bounded_client_options(const http::FetchLimits& limits) {
  return bounded_client_options(limits, build_tls_client_config_blocking());
}

http::ClientOptions bounded_client_options(const http::FetchLimits& limits, http::TlsConfig tls) {
  install_default_crypto_provider();
  return http::bounded_options(std::move(tls), limits);
}

}  // namespace corvel::tls
