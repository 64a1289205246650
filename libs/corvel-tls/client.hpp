// Whom the system's HTTPS clients trust: the host's public roots and the data center's anchors.
//
//   auto client = tls::build_http_client();                      // the usual client
//   http::Client timed({.tls = tls::build_tls_client_config_blocking(), .timeout = 15s});
//
//   auto roots = tls::build_root_cert_store_blocking();          // with a CA of the caller's own
//   tls::add_anchors_pem(roots, pem);
//   http::Client wider({.tls = tls::client_config(std::move(roots))});
//
// Nothing here can fail, for every source of trust is optional.
#pragma once

#include "corvel-http/client.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/anchors.hpp"
#include "corvel-tls/root_store.hpp"

namespace corvel::tls {

/// Starts up the TLS library, once. Whatever needs the library starts it by itself; calling this
/// from `main` would only slow down the commands that make no connection.
void install_default_crypto_provider();

/// The system's roots, the extra roots of the build and the data center's anchors, read afresh.
RootStore build_root_cert_store_blocking();

/// Verifies servers against exactly `roots`, and presents no client certificate.
http::TlsConfig client_config(RootStore roots);

/// The same over the roots of `build_root_cert_store_blocking`, of which a handshake reads only as
/// many as it needs: none for plain HTTP, and no public ones for a server under a DC anchor.
http::TlsConfig build_tls_client_config_blocking();

/// Verifies servers against the roots built into the program alone: for what a distributor
/// publishes, which no host store or data-center anchor may vouch for.
http::TlsConfig builtin_tls_client_config();

/// A client with that trust and no other setting.
http::Client build_http_client();
http::Client build_http_client_with_headers(http::Headers default_headers);

/// The client of every road that fetches from or sends to a server outside the control plane:
/// bounded by `limits` (corvel-http/fetch.hpp), with the usual trust unless `tls` says otherwise.
http::Client build_bounded_client(const http::FetchLimits& limits);
http::Client build_bounded_client(const http::FetchLimits& limits, http::TlsConfig tls);

/// The options of that client, for a road that adds its own headers, pins or redirect setting.
http::ClientOptions bounded_client_options(const http::FetchLimits& limits);
http::ClientOptions bounded_client_options(const http::FetchLimits& limits, http::TlsConfig tls);

}  // namespace corvel::tls
