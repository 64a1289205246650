/*
 * Turns three PEM files into a server and a client configuration that share one key, one set of
 * roots and one cipher suite list. The files are split into sections, filtered by label into
 * certificates, key and anchors, and then joined in a `tls::MutualPeer`, from which both
 * configurations are made. The first failure ends the loading.
 */
#include "dorva-common/tls.hpp"

#include <mutex>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"

namespace corvel::dorva {

CORVEL_RECORD(TlsPaths, FIELD(cert), FIELD(key), FIELD(ca));

namespace {

using enum TlsError;

constexpr Logger LOG{"dorva_common::tls"};

std::string shown(const Path& path) {
  return from_utf8_lossy(path.native());
}

Error pem_error(const Path& path, std::string_view reason) {
  return Error::of(Pem, fmt::format("no valid PEM entries in {}: {}", shown(path), reason));
}

// The outer result is for reading the file, the inner ones for its sections, so that the caller
// decides how far a malformed section matters.
Result<std::vector<Result<crypto::PemSection>>> read_sections(const Path& path) {
  const auto text = read_file(path);
  if (text) return crypto::pem_decode(*text);
  return text.error().wrapped_in(
      Io, fmt::format("failed to read TLS file {}: {}", shown(path), text.error()));
}

// Skips sections with other labels but fails on a malformed one. An empty list is no error here,
// because the two callers report it differently.
Result<std::vector<std::string>> read_certificates(const Path& path) {
  std::vector<std::string> certificates;
  for (auto& section : TRY(read_sections(path))) {
    if (!section) return pem_error(path, section.error().message());
    if (section->label == "CERTIFICATE") certificates.push_back(std::move(section->der));
  }
  return certificates;
}

Result<std::shared_ptr<const tls::CertifiedKey>> certify(const std::vector<std::string>& chain,
                                                         const crypto::PemSection& key) {
  const auto as_pem = [](const std::string& der) { return crypto::pem_encode("CERTIFICATE", der); };
  // The library takes PEM, so the decoded parts are encoded again; it sees the chosen sections and
  // nothing else from the files.
  auto certified =
      tls::parse_certified_key(join(chain, "", as_pem), crypto::pem_encode(key.label, key.der));
  if (certified) return certified;

  const auto& reason = certified.error().find<tls::BundleError>()->reason;
  // The kind of error hangs on words in the library's reason: one of these gives `KeyMismatch`,
  // anything else `TlsStack`. New wording there can change the kind reported here.
  for (const auto* word : {"invalid", "signature", "match"}) {
    if (reason.contains(word)) {
      return Error::of(KeyMismatch, "private key does not match certificate");
    }
  }
  return Error::of(TlsStack, fmt::format("TLS library error: {}", reason));
}

}  // namespace

CryptoProvider dorva_crypto_provider() {
  return {.cipher_suites = {"TLS_AES_128_GCM_SHA256"}};
}

void install_dorva_crypto_provider() {
  static std::once_flag installed;
  // Concurrent first callers wait until the installation is done; later calls do nothing.
  std::call_once(installed, [] {
    tls::install_default_crypto_provider();
    LOG.info("installed the crypto provider cipher_suites={}",
             record::to_debug(dorva_crypto_provider().cipher_suites));
  });
}

Result<std::vector<std::string>> load_certs(const Path& path) {
  auto chain = TRY(read_certificates(path));
  if (chain.empty()) return pem_error(path, "no CERTIFICATE blocks");
  return chain;
}

Result<crypto::PemSection> load_private_key(const Path& path) {
  for (auto& section : TRY(read_sections(path))) {
    if (!section) return pem_error(path, section.error().message());
    // The order of the labels has no effect, as the first section in the file that matches any of
    // them wins. Labels must match whole, so an "ENCRYPTED PRIVATE KEY" is not taken. Sections
    // after the key are not looked at, even malformed ones.
    for (const auto* label : {"RSA PRIVATE KEY", "PRIVATE KEY", "EC PRIVATE KEY"}) {
      if (section->label == label) return std::move(section);
    }
  }
  return pem_error(path, "no PRIVATE KEY block");
}

Result<tls::RootStore> load_ca_store(const Path& path) {
  tls::RootStore store;
  for (auto& der : TRY(read_certificates(path))) store.add(std::move(der));
  // Checked after adding, so a file without certificates and one whose certificates were all
  // passed over end in the same error.
  if (!store.empty()) return store;
  return Error::of(EmptyCaBundle, fmt::format("CA bundle {} is empty or unparseable", shown(path)));
}

Result<TlsConfig> TlsConfig::load(const TlsPaths& paths, ClientAuthMode client_auth) {
  install_dorva_crypto_provider();
  const auto chain = TRY(load_certs(paths.cert));
  const auto key = TRY(load_private_key(paths.key));
  // Initialisers run in order, so a bad CA bundle is reported before a key that does not match.
  const tls::MutualPeer peer{
      .roots = TRY(load_ca_store(paths.ca)),
      .key = TRY(certify(chain, key)),
      .cipher_suites = dorva_crypto_provider().cipher_suites,
  };

  LOG.debug("loaded TLS configuration cert={} key={} ca={} client_auth={}", shown(paths.cert),
            shown(paths.key), shown(paths.ca), client_auth);
  // `front` relies on `load_certs` refusing an empty chain. `client_auth` affects the server side
  // alone.
  return TlsConfig{
      .leaf = chain.front(),
      .server_config = tls::mutual_server_config(peer, client_auth),
      .client_config = tls::mutual_client_config(peer),
  };
}

std::string TlsConfig::to_string() const {
  return R"(TlsConfig { server_config: "<ServerConfig>", client_config: "<ClientConfig>" })";
}

}  // namespace corvel::dorva
