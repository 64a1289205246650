// The HTTP client: a cheap-to-copy handle whose copies share settings and open connections. Any
// number of threads may send through it at once.
//
//   const auto client = tls::build_http_client();
//   auto reply = TRY(client.get(url));
//   TRY(reply.error_for_status());
//   auto text = TRY(reply.text());
//
// Making a client costs nothing and cannot fail: libcurl is loaded by the first request, and the
// TLS configuration is first consulted by the first handshake. A peer that closes its socket never
// raises SIGPIPE. The standard proxy variables are honoured, except for loopback addresses. Every
// failure carries a `TransportError`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-http/request.hpp"
#include "corvel-http/response.hpp"

struct ssl_ctx_st;

namespace corvel::http {

/// Tells the TLS context of a new connection whom to trust; corvel-tls makes these. It is called
/// from any thread and outlives the connection. The client itself checks the server's name.
using TlsConfig = std::function<void(ssl_ctx_st&)>;

/// Connections for `host` go to `address`; the URL's host is still the name that is verified.
struct HostPin {
  std::string host;
  IpAddr address;
};

/// A transfer that moves fewer than `bytes_per_second` on average over `window` fails.
struct LowSpeed {
  long bytes_per_second = 1;
  Duration window = 30s;
};

/// Who set a client's time-outs, so that a failure can name the limit that fired.
enum class LimitOrigin {
  Unnamed,  ///< Say only that the request timed out.
  Flag,     ///< The user's `--timeout`.
  Fixed,    ///< The road's own limit, which no flag changes.
};

struct ClientOptions {
  /// Sent with every request that has no header of the same name.
  Headers default_headers;
  /// Without one, no server's certificate is trusted.
  TlsConfig tls;

  /// For a whole request, from connecting to the last byte of the reply.
  std::optional<Duration> timeout;
  std::optional<Duration> connect_timeout;
  /// For each wait on its own: for the reply head, and for every piece of the body.
  std::optional<Duration> read_timeout;

  /// Moving too few bytes for too long fails, whatever the other limits allow: this bounds a
  /// transfer whose size is known, and whose time is not.
  std::optional<LowSpeed> low_speed;
  LimitOrigin limit_origin = LimitOrigin::Unnamed;

  /// With 0, a redirect is handed back as the reply. Credentials never follow a redirect to
  /// another origin, and a redirect that would carry the request body there fails.
  int max_redirects = 10;
  /// A redirect from https to plain http fails: what it brings could come from anyone.
  bool refuse_downgrade = false;

  std::vector<HostPin> pins;
  /// Connect to this socket, whatever host the URL names.
  std::optional<std::string> unix_socket;
};

class ConnectionPool;

class Client {
 public:
  explicit Client(ClientOptions options = {});

  /// Sends the request and waits for the head of the reply, whatever its status. Only a GET or a
  /// HEAD is ever sent twice.
  Result<Response> send(Request request) const;

  Result<Response> get(std::string url, Headers headers = {}) const;

  const ClientOptions& options() const;

 private:
  std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace corvel::http
