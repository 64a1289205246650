// The installer's HTTPS server. It holds every limit before a handler runs: the size of the
// headers and of the body, a deadline for each request to arrive, and bounds on connections, in
// all and per client address; at the bound of all, connections that have not finished their TLS
// handshake give way to new ones, oldest first, so idle connections shut nobody out. Connections
// are served without a thread of their own, so slow clients stall nobody; each request then runs on
// a thread of its own, to its end even when its client has gone away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-setupd/service/http/router.hpp"

namespace corvel::setupd {

struct ServerSettings {
  /// An IP address in text form, and a port; 0 lets the system choose.
  std::string address;
  uint16_t port = 443;
  std::string cert_pem;
  std::string key_pem;
  /// The time a new connection has to begin its TLS handshake.
  Duration first_byte_deadline = 5s;
  /// The time a client has for the TLS handshake, and then for each request, headers and body.
  Duration read_deadline = 20s;
  size_t header_limit = 64 * 1024;
  /// At this bound the oldest connection still in its TLS handshake makes room for a new one.
  size_t max_connections = 1024;
  /// Of those, how many one client address may hold, so that one client cannot hold them all.
  size_t max_connections_per_client = 32;
  /// Threads that move bytes; handlers run on threads of their own.
  int io_threads = 2;
};

class HttpsServer {
 public:
  /// Binds the socket and loads the identity; serving begins at once.
  static Result<std::unique_ptr<HttpsServer>> start(const ServerSettings& settings,
                                                    std::shared_ptr<const Router> router);
  ~HttpsServer();

  /// The port that the socket got.
  uint16_t port() const;

  /// Until the server fails; it does not stop by itself otherwise.
  Result<> wait();

  struct State;

 private:
  explicit HttpsServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvel::setupd
