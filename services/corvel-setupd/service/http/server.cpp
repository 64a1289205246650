// The one source of the program that speaks HTTP, and so the one that includes Boost.Beast.
#include "corvel-setupd/service/http/server.hpp"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fcntl.h>
#include <sys/resource.h>

#include "corvel-base/log.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-setupd/service/detached.hpp"
#include "corvel-tls/self_signed.hpp"

namespace corvel::setupd {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

constexpr Logger LOG{"corvel_setupd::http"};
/// More than a client's first TLS message needs, read before the handshake begins.
constexpr size_t HELLO_BYTES = 16 * 1024;

class Session;

struct Shared {
  std::shared_ptr<const Router> router;
  ServerSettings settings;
  ssl::context tls{ssl::context::tls_server};
  std::mutex connections_mutex;
  size_t connections = 0;
  /// Open connections by client address; an address is dropped with its last connection.
  std::map<std::string, size_t, std::less<>> connections_of;
  using Handshaking = std::list<std::weak_ptr<Session>>;
  /// The connections that have not finished their TLS handshake, oldest first.
  Handshaking handshaking;

  /// Counts a new connection from `client`, unless that passes its address's bound. At the bound
  /// on all of them, the oldest connection still in its handshake gives way, and is given back
  /// to be closed; without one, the new connection is refused.
  std::optional<std::shared_ptr<Session>> admit(const std::string& client);

  /// Holds `session` as handshaking until `handshake_done`.
  void handshake_began(const std::shared_ptr<Session>& session);
  void handshake_done(Session& session);

  void release(Session& session, const std::string& client);
};

std::string endpoint_text(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  return address.is_v6() ? fmt::format("[{}]:{}", address.to_string(), endpoint.port())
                         : fmt::format("{}:{}", address.to_string(), endpoint.port());
}

std::optional<std::string_view> header(const http::request<http::string_body>& request,
                                       http::field name) {
  const auto found = request.find(name);
  if (found == request.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

/// A request that arrived but does not read as HTTP, as against a connection that ended.
bool is_unparsable(const beast::error_code& failed) {
  return failed && failed != http::error::end_of_stream &&
         &failed.category() == &http::make_error_code(http::error::bad_value).category();
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  /// Takes over a connection that `Shared::admit` counted for `client`.
  Session(tcp::socket socket, std::shared_ptr<Shared> shared, tcp::endpoint peer,
          std::string client)
      : stream_(std::move(socket), shared->tls),
        shared_(std::move(shared)),
        remote_(endpoint_text(peer)),
        client_(std::move(client)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { shared_->release(*this, client_); }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->handshake(); });
  }

  /// Closes the connection, for a newer one to take its place.
  void give_way() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

  /// Where it stands among the connections in their handshake; under the connections' lock.
  std::optional<Shared::Handshaking::iterator> handshaking;

 private:
  void arm_deadline() {
    beast::get_lowest_layer(stream_).expires_after(shared_->settings.read_deadline);
  }

  /// A connection that has sent nothing has a short deadline of its own; one that has begun its
  /// handshake has the deadline of a request to end it.
  void handshake() {
    beast::get_lowest_layer(stream_).expires_after(shared_->settings.first_byte_deadline);
    beast::get_lowest_layer(stream_).async_read_some(
        hello_.prepare(HELLO_BYTES),
        [self = shared_from_this()](beast::error_code failed, size_t n) {
          if (failed) return;
          self->hello_.commit(n);
          self->arm_deadline();
          // The count of bytes it used has a default: Beast 1.81 checks this handler against the
          // signature of the unbuffered handshake.
          self->stream_.async_handshake(ssl::stream_base::server, self->hello_.cdata(),
                                        [self](beast::error_code failed, size_t = 0) {
                                          if (failed) return;
                                          self->hello_ = {};
                                          self->shared_->handshake_done(*self);
                                          self->read_header();
                                        });
        });
  }

  void read_header() {
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(shared_->settings.header_limit));
    // The body's limit is set once the route says that a body is read at all.
    parser_->body_limit(std::numeric_limits<uint64_t>::max());
    routed_.reset();
    // One deadline for the whole request, headers and body: a client that trickles bytes loses
    // its connection when it passes, however steadily it sends.
    arm_deadline();
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code failed, size_t) { self->on_header(failed); });
  }

  void on_header(beast::error_code failed) {
    if (failed == http::error::header_limit) {
      begin_request();
      return reply(refusal({.status = 431,
                            .external = "request headers too large",
                            .internal = "request headers too large"},
                           request_id_));
    }
    // A connection that ended or timed out is closed; a request that does not parse is refused.
    const bool unparsable = is_unparsable(failed);
    if (failed && !unparsable) return close();
    if (unparsable) {
      begin_request();
      const std::string message = fmt::format("malformed request: {}", failed.message());
      return reply(refusal({.status = 400, .external = message, .internal = message}, request_id_));
    }

    begin_request();
    const auto& request = parser_->get();
    method_ = std::string(request.method_string());
    target_ = std::string(request.target());
    const std::string_view path = std::string_view(target_).substr(0, target_.find('?'));

    auto routed = shared_->router->route(method_, path);
    if (const auto* refused = std::get_if<api::HttpError>(&routed))
      return reply(refusal(*refused, request_id_));
    routed_ = std::get<Routed>(std::move(routed));

    if (!Router::takes_body(routed_->operation) || parser_->is_done()) return run_handler();
    if (const auto length = parser_->content_length(); length && *length > api::MAX_BODY_BYTES)
      return reply(refusal(api::body_too_large(), request_id_));
    parser_->body_limit(api::MAX_BODY_BYTES);
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      continue_.emplace(http::status::continue_, 11);
      return http::async_write(stream_, *continue_,
                               [self = shared_from_this()](beast::error_code failed, size_t) {
                                 if (failed) return self->close();
                                 self->read_body();
                               });
    }
    read_body();
  }

  void read_body() {
    http::async_read(
        stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code failed, size_t) {
          if (failed == http::error::body_limit)
            return self->reply(refusal(api::body_too_large(), self->request_id_));
          if (is_unparsable(failed)) {
            const std::string message =
                fmt::format("error streaming request body: {}", failed.message());
            return self->reply(refusal({.status = 400, .external = message, .internal = message},
                                       self->request_id_));
          }
          if (failed) return self->close();
          self->run_handler();
        });
  }

  void begin_request() {
    started_ = std::chrono::steady_clock::now();
    request_id_ = Uuid::random().to_string();
  }

  /// On a thread of its own, which the request keeps to its end whatever the client does.
  void run_handler() {
    // The deadline is for the client's sending; the handler takes as long as it takes.
    beast::get_lowest_layer(stream_).expires_never();
    auto self = shared_from_this();
    auto started = start_detached("request", [self] {
      const auto& request = self->parser_->get();
      const std::string_view target = self->target_;
      const auto mark = target.find('?');
      Outcome outcome = self->shared_->router->handle(
          *self->routed_, IncomingRequest{
                              .query = mark == std::string_view::npos ? std::string_view()
                                                                      : target.substr(mark + 1),
                              .content_type = header(request, http::field::content_type),
                              .authorization = header(request, http::field::authorization),
                              .body = request.body(),
                              .request_id = self->request_id_,
                              .client = self->client_,
                          });
      net::post(self->stream_.get_executor(), [self, outcome = std::move(outcome)]() mutable {
        self->reply(std::move(outcome));
      });
    });
    if (!started)
      reply(refusal(api::HttpError::internal_error(started.error().joined()), request_id_));
  }

  void reply(Outcome outcome) {
    log(outcome);
    response_.emplace();
    response_->version(11);
    response_->result(static_cast<unsigned>(outcome.response.status));
    for (auto& [name, value] : outcome.response.headers) response_->insert(name, value);
    response_->set("x-request-id", request_id_);
    response_->body() = std::move(outcome.response.body);
    // A body left unread, or a request that could not be read whole, ends the connection.
    keep_alive_ = parser_ && parser_->is_done() && parser_->get().keep_alive();
    response_->keep_alive(keep_alive_);
    response_->prepare_payload();

    arm_deadline();
    http::async_write(stream_, *response_,
                      [self = shared_from_this()](beast::error_code failed, size_t) {
                        if (failed) return self->close();
                        if (self->keep_alive_) return self->read_header();
                        self->shutdown();
                      });
  }

  void log(const Outcome& outcome) const {
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started_);
    std::string errors;
    if (outcome.refused) {
      errors = fmt::format(" error_message_external={} error_message_internal={}",
                           quote(outcome.external), quote(outcome.internal));
    }
    LOG.info(
        "request completed uri={} method={} req_id={} remote_addr={} response_code={} "
        "latency_us={}{}",
        quote(target_), method_, request_id_, remote_, outcome.response.status, latency.count(),
        errors);
  }

  void shutdown() {
    arm_deadline();
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->close(); });
  }

  void close() {
    beast::error_code ignored;
    (void)beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).close();
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  std::shared_ptr<Shared> shared_;
  std::string remote_;
  std::string client_;
  beast::flat_buffer buffer_;
  /// What came of the handshake before the TLS stream took over.
  beast::flat_buffer hello_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::empty_body>> continue_;
  std::optional<http::response<http::string_body>> response_;
  std::optional<Routed> routed_;
  std::string method_;
  std::string target_;
  std::string request_id_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool keep_alive_ = false;
};

std::optional<std::shared_ptr<Session>> Shared::admit(const std::string& client) {
  const std::lock_guard lock(connections_mutex);
  size_t& held = connections_of[client];
  if (held >= settings.max_connections_per_client) {
    if (held == 0) connections_of.erase(client);
    return std::nullopt;
  }
  std::shared_ptr<Session> oldest;
  if (connections >= settings.max_connections) {
    // One whose last owner is letting go of it is leaving already, and takes itself off the list.
    for (auto entry = handshaking.begin(); entry != handshaking.end(); ++entry) {
      oldest = entry->lock();
      if (!oldest) continue;
      oldest->handshaking.reset();
      handshaking.erase(entry);
      break;
    }
    if (!oldest) {
      if (held == 0) connections_of.erase(client);
      return std::nullopt;
    }
  }
  ++held;
  ++connections;
  return oldest;
}

void Shared::handshake_began(const std::shared_ptr<Session>& session) {
  const std::lock_guard lock(connections_mutex);
  session->handshaking = handshaking.insert(handshaking.end(), session);
}

void Shared::handshake_done(Session& session) {
  const std::lock_guard lock(connections_mutex);
  if (session.handshaking) handshaking.erase(*std::exchange(session.handshaking, std::nullopt));
}

void Shared::release(Session& session, const std::string& client) {
  const std::lock_guard lock(connections_mutex);
  if (session.handshaking) handshaking.erase(*session.handshaking);
  --connections;
  const auto found = connections_of.find(client);
  if (found != connections_of.end() && --found->second == 0) connections_of.erase(found);
}

/// Asio opens and accepts sockets without close-on-exec: a program that the service runs must not
/// keep its port or a client's connection, not even one left running after the service is gone.
void close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

/// So that the bound on connections, and not the descriptors, is what turns a client away.
void raise_descriptor_limit(size_t connections) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 2 * connections + 256);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

struct HttpsServer::State {
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer pause{io};
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::optional<std::string> failure;

  void accept() {
    acceptor.async_accept(
        net::make_strand(io), [this](beast::error_code failed, tcp::socket socket) {
          if (failed) {
            // Out of descriptors, most likely: wait a moment rather than spin.
            LOG.warn("cannot accept a connection: {}", failed.message());
            pause.expires_after(std::chrono::milliseconds(100));
            pause.async_wait([this](beast::error_code) { accept(); });
            return;
          }
          close_on_exec(socket.native_handle());
          beast::error_code unknown;
          const auto peer = socket.remote_endpoint(unknown);
          // A peer already gone has no address to count; it is closed.
          const std::string client = unknown ? std::string() : peer.address().to_string();
          const auto admitted = client.empty() ? std::nullopt : shared->admit(client);
          if (!admitted) {
            beast::error_code ignored;
            (void)socket.close(ignored);
          } else {
            if (*admitted) (*admitted)->give_way();
            auto session = std::make_shared<Session>(std::move(socket), shared, peer, client);
            shared->handshake_began(session);
            session->start();
          }
          accept();
        });
  }
};

Result<std::unique_ptr<HttpsServer>> HttpsServer::start(const ServerSettings& settings,
                                                        std::shared_ptr<const Router> router) {
  raise_descriptor_limit(settings.max_connections);
  auto state = std::make_unique<State>();
  state->shared->router = std::move(router);
  state->shared->settings = settings;
  TRY(tls::use_pem_identity(*state->shared->tls.native_handle(), settings.cert_pem,
                            settings.key_pem));

  beast::error_code failed;
  const auto address = net::ip::make_address(settings.address, failed);
  if (failed) return fail("{}", failed.message());
  const tcp::endpoint endpoint(address, settings.port);
  auto& acceptor = state->acceptor;
  (void)acceptor.open(endpoint.protocol(), failed);
  if (!failed) close_on_exec(acceptor.native_handle());
  if (!failed) (void)acceptor.set_option(net::socket_base::reuse_address(true), failed);
  if (!failed) (void)acceptor.bind(endpoint, failed);
  if (!failed) (void)acceptor.listen(net::socket_base::max_listen_connections, failed);
  if (failed) return fail("{}", failed.message());

  state->accept();
  State* raw = state.get();
  for (int i = 0; i < std::max(1, settings.io_threads); ++i) {
    state->threads.emplace_back([raw] {
      try {
        raw->io.run();
      } catch (const std::exception& failure) {
        const std::lock_guard lock(raw->mutex);
        raw->failure = failure.what();
        raw->io.stop();
      }
    });
  }
  return std::unique_ptr<HttpsServer>(new HttpsServer(std::move(state)));
}

HttpsServer::HttpsServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpsServer::~HttpsServer() {
  state_->io.stop();
  for (auto& thread : state_->threads) {
    if (thread.joinable()) thread.join();
  }
}

uint16_t HttpsServer::port() const {
  beast::error_code failed;
  return state_->acceptor.local_endpoint(failed).port();
}

Result<> HttpsServer::wait() {
  for (auto& thread : state_->threads) thread.join();
  const std::lock_guard lock(state_->mutex);
  if (state_->failure) return fail("{}", *state_->failure);
  return {};
}

}  // namespace corvel::setupd
