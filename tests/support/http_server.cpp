#include "support/http_server.hpp"

#include <algorithm>
#include <atomic>

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include "corvel-base/text.hpp"
#include "corvel-crypto/openssl.hpp"

namespace corvel::testing {
namespace {

using crypto::Owned;
using crypto::require;

/// The server's end of one connection, with or without TLS.
class Wire {
 public:
  Wire(int socket, SSL_CTX* tls) : bio_(BIO_new_socket(socket, BIO_NOCLOSE)) {
    if (tls) bio_.reset(BIO_push(BIO_new_ssl(tls, /*client=*/0), bio_.release()));
  }

  std::optional<ReceivedRequest> read_request() {
    while (!buffer_.contains("\r\n\r\n")) {
      if (!fill()) return std::nullopt;
    }
    auto request = parse_head(take(buffer_.find("\r\n\r\n") + 4));

    const auto length = parse_int<size_t>(request.headers.get("Content-Length").value_or("0"));
    while (buffer_.size() < *length) {
      if (!fill()) return std::nullopt;
    }
    request.body = take(*length);
    return request;
  }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const int count = BIO_write(bio_.get(), bytes.data(), static_cast<int>(bytes.size()));
      if (count <= 0) return;
      bytes.remove_prefix(count);
    }
  }

 private:
  static ReceivedRequest parse_head(const std::string& head) {
    const auto all = lines(head);
    const auto words = split(all.front(), " ");
    ReceivedRequest request{.method = std::string(words.at(0)), .target = std::string(words.at(1))};
    for (size_t i = 1; i < all.size(); ++i) {
      if (const auto field = split_once(all[i], ":")) {
        request.headers.add(std::string(field->first), std::string(trim_start(field->second)));
      }
    }
    return request;
  }

  bool fill() {
    char piece[16384];
    const int count = BIO_read(bio_.get(), piece, sizeof piece);
    if (count > 0) buffer_.append(piece, count);
    return count > 0;
  }

  std::string take(size_t count) {
    auto taken = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return taken;
  }

  Owned<BIO, BIO_free_all> bio_;
  std::string buffer_;
};

std::string wire_form(const Reply& reply, const ReceivedRequest& request) {
  if (reply.raw) return *reply.raw;

  auto text = fmt::format("HTTP/1.1 {}\r\n", http::status_text(reply.status));
  for (const auto& [name, value] : reply.headers) text += fmt::format("{}: {}\r\n", name, value);
  text += fmt::format("Content-Length: {}\r\n\r\n", reply.body.size());
  return request.method == "HEAD" ? text : text + reply.body;
}

HttpServer::Handler in_turn(std::vector<Reply> replies) {
  return [replies = std::move(replies),
          next = std::make_shared<std::atomic<size_t>>()](const ReceivedRequest&) {
    return replies.at(std::min((*next)++, replies.size() - 1));
  };
}

}  // namespace

ServerTlsSetup presenting(Identity identity) {
  return [identity = std::move(identity)](SSL_CTX& context) {
    const Owned<BIO, BIO_free> chain(BIO_new_mem_buf(identity.chain_pem.c_str(), -1));
    const Owned<X509, X509_free> leaf(PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr));
    require(SSL_CTX_use_certificate(&context, leaf.get()));
    while (X509* issuer = PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr)) {
      SSL_CTX_add_extra_chain_cert(&context, issuer);
    }

    const Owned<BIO, BIO_free> key_text(BIO_new_mem_buf(identity.key_pem.c_str(), -1));
    const Owned<EVP_PKEY, EVP_PKEY_free> key(
        PEM_read_bio_PrivateKey(key_text.get(), nullptr, nullptr, nullptr));
    require(SSL_CTX_use_PrivateKey(&context, key.get()));
  };
}

HttpServer::HttpServer(std::vector<Reply> replies, const ServerTlsSetup& tls)
    : HttpServer(in_turn(std::move(replies)), tls) {}

HttpServer::HttpServer(Handler handler, const ServerTlsSetup& tls)
    : handler_(std::move(handler)), listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (tls) {
    tls_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    tls(*tls_);
  }

  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  require(bind(listener_.get(), generic, size) == 0 && listen(listener_.get(), SOMAXCONN) == 0 &&
          getsockname(listener_.get(), generic, &size) == 0);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::jthread([this] { accept_connections(); });
}

HttpServer::~HttpServer() {
  shutdown(listener_.get(), SHUT_RDWR);
  acceptor_.join();
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  for (auto& connection : connections_) shutdown(connection.socket.get(), SHUT_RDWR);
  connections_.clear();
}

std::string HttpServer::url(std::string_view path) const {
  return fmt::format("{}://127.0.0.1:{}{}", tls_ ? "https" : "http", port_, path);
}

std::vector<ReceivedRequest> HttpServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

size_t HttpServer::connection_count() const {
  const std::lock_guard lock(mutex_);
  return connections_.size();
}

void HttpServer::accept_connections() {
  while (true) {
    const int socket = accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;

    const std::lock_guard lock(mutex_);
    connections_.push_back({Descriptor(socket), std::jthread([this, socket] {
                              serve(socket);
                              shutdown(socket, SHUT_RDWR);
                            })});
  }
}

void HttpServer::serve(int socket) {
  const SigpipeGuard guard;
  Wire wire(socket, tls_.get());
  while (const auto request = wire.read_request()) {
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(*request);
    }
    const auto reply = handler_(*request);
    wire.write(wire_form(reply, *request));

    if (reply.stall) {
      std::unique_lock lock(mutex_);
      stopped_.wait(lock, [&] { return stopping_; });
    }
    if (reply.raw || reply.stall) return;
  }
}

}  // namespace corvel::testing
