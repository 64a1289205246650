// A real HTTP or HTTPS server on a loopback port, for unit tests. It remembers what it was asked.
//
//   HttpServer server({{.status = 503}, {.body = "[]"}});   // in turn; the last one repeats
//   ... client.get(server.url("/zones")) ...
//   EXPECT_EQ(server.requests().size(), 2);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvel-base/descriptor.hpp"
#include "corvel-http/client.hpp"
#include "support/certificates.hpp"

namespace corvel::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;  ///< The path and the query, as sent.
  http::Headers headers;
  std::string body;
};

struct Reply {
  int status = 200;
  http::Headers headers;
  std::string body;

  /// Sent in place of all the above, after which the connection closes: for broken replies.
  std::optional<std::string> raw;
  /// After the reply, say nothing more and hold the connection open until the server stops.
  bool stall = false;
};

/// Gives a server's TLS context its certificate.
using ServerTlsSetup = std::function<void(ssl_ctx_st&)>;
ServerTlsSetup presenting(Identity identity);

class HttpServer {
 public:
  /// Called on the thread of the connection, so possibly several times at once.
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  explicit HttpServer(Handler handler, const ServerTlsSetup& tls = {});
  explicit HttpServer(std::vector<Reply> replies, const ServerTlsSetup& tls = {});
  explicit HttpServer(std::initializer_list<Reply> replies, const ServerTlsSetup& tls = {})
      : HttpServer(std::vector(replies), tls) {}
  ~HttpServer();

  uint16_t port() const { return port_; }
  /// "http://127.0.0.1:<port><path>", or the same with https.
  std::string url(std::string_view path = "") const;

  std::vector<ReceivedRequest> requests() const;
  size_t connection_count() const;

 private:
  struct Connection {
    Descriptor socket;
    std::jthread thread;
  };

  void accept_connections();
  void serve(int socket);

  Handler handler_;
  std::shared_ptr<ssl_ctx_st> tls_;
  Descriptor listener_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<ReceivedRequest> requests_;
  std::list<Connection> connections_;
  std::jthread acceptor_;
};

}  // namespace corvel::testing
