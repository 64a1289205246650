// The public roots that the host trusts. Exactly one source supplies them: the host's own store,
// else the first fallback that holds a certificate, else the set that is built in.
#pragma once

#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-tls/root_store.hpp"

namespace corvel::tls {

struct SystemRootSources {
  /// The host's store is what SSL_CERT_FILE and SSL_CERT_DIR name. With neither set, it is the
  /// first of these that can be read.
  std::vector<Path> native_bundles = {
      "/etc/ssl/certs/ca-certificates.crt",
      "/etc/pki/tls/certs/ca-bundle.crt",
      "/etc/ssl/cacert.pem",
      "/etc/ssl/cert.pem",
  };
  std::vector<Path> fallback_bundles = {
      "/opt/local/etc/openssl/certs/ca-certificates.crt",
      "/etc/ssl/certs/ca-certificates.crt",
  };
  std::vector<Path> fallback_directories = {"/opt/local/etc/openssl/certs", "/etc/ssl/certs"};
};

/// Never empty: what cannot be read is passed over.
RootStore system_root_cert_store(const SystemRootSources& sources = {});

/// The part of that store which SSL_CERT_FILE names; much quicker to read than a directory.
RootStore cert_file_roots();

/// The Mozilla roots, as the build machine had them.
std::string_view builtin_roots_pem();

/// The authorities that the distributor builds in beside the public roots; often none.
std::string_view extra_roots_pem();

/// The built-in roots and the extra ones, whatever the host trusts.
RootStore builtin_root_cert_store();

}  // namespace corvel::tls
