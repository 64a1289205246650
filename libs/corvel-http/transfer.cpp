#include "corvel-http/transfer.hpp"

#include <algorithm>

#include "corvel-base/clock.hpp"
#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-http/cancel.hpp"

namespace corvel::http {
namespace {

constexpr long RECEIVE_BUFFER_SIZE = 128 << 10;
constexpr Duration LONGEST_POLL = 1s;
constexpr Duration LONGEST_CANCELLABLE_POLL = 50ms;

long milliseconds(Duration duration) {
  return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(duration).count());
}

/// A repeated PUT or DELETE does no harm, but its answer hides that the first one took effect.
bool is_repeatable(Method method) {
  return method == Method::Get || method == Method::Head;
}

bool usually_has_body(Method method) {
  return method == Method::Post || method == Method::Put || method == Method::Patch;
}

CURLcode configure_tls(CURL*, void* context, void* config) {
  (*static_cast<const TlsConfig*>(config))(*static_cast<ssl_ctx_st*>(context));
  return CURLE_OK;
}

}  // namespace

ConnectionPool::~ConnectionPool() {
  const SigpipeGuard guard;
  for (CURLM* multi : idle_) curl().multi_cleanup(multi);
}

CURLM* ConnectionPool::borrow() {
  const std::lock_guard lock(mutex_);
  if (idle_.empty()) return curl().multi_init();
  CURLM* multi = idle_.back();
  idle_.pop_back();
  return multi;
}

void ConnectionPool::give_back(CURLM* multi) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(multi);
}

Transfer::Transfer(std::shared_ptr<ConnectionPool> pool, Request request, Url url,
                   std::optional<Duration> deadline)
    : pool_(std::move(pool)),
      request_(std::move(request)),
      url_(std::move(url)),
      deadline_(deadline) {}

Transfer::~Transfer() {
  if (!multi_) return;

  const SigpipeGuard guard;
  curl().multi_remove_handle(multi_, easy_);
  curl().easy_cleanup(easy_);
  curl().slist_free_all(header_lines_);
  curl().slist_free_all(pins_);
  pool_->give_back(multi_);
}

Result<> Transfer::await_head() {
  if (auto started = start(); !started) {
    return started.error().wrapped_in(
        TransportError{.kind = TransportError::Kind::Build, .url = url_});
  }

  drive_until([&] { return has_head_; });
  if (has_head_) return {};
  if (!failure_) abandon(fail("connection closed before message completed"));
  return *failure_;
}

Result<std::string_view> Transfer::next_piece() {
  piece_.erase(0, delivered_);
  delivered_ = 0;
  if (paused_) {
    paused_ = false;
    curl().easy_pause(easy_, CURLPAUSE_CONT);
  }
  drive_until([&] { return !piece_.empty(); });
  delivered_ = piece_.size();

  if (piece_.empty() && failure_) return *failure_;
  return std::string_view(piece_);
}

// --- Setting up

template <class Value>
void Transfer::set(CURLoption option, Value value) {
  if (const auto code = curl().easy_setopt(easy_, option, value)) option_fault_ = code;
}

Result<> Transfer::start() {
  if (const auto& loaded = load_curl(); !loaded) return loaded.error();

  multi_ = pool_->borrow();
  if (multi_) easy_ = curl().easy_init();
  if (!easy_) return Error(curl().easy_strerror(CURLE_FAILED_INIT));

  set_connection_options();
  set_tls_options();
  set_request_options();
  set_header_options();
  if (option_fault_) return Error(curl().easy_strerror(option_fault_));

  if (curl().multi_add_handle(multi_, easy_)) return Error(curl().easy_strerror(CURLE_FAILED_INIT));
  return {};
}

void Transfer::set_connection_options() {
  const auto& options = pool_->options();
  set(CURLOPT_ERRORBUFFER, error_text_);
  set(CURLOPT_NOSIGNAL, 1L);
  // Giving up must not wait for a name lookup that hangs.
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_SIZE);
  set(CURLOPT_PREREQFUNCTION, on_connected);
  set(CURLOPT_PREREQDATA, this);

  if (options.connect_timeout) {
    set(CURLOPT_CONNECTTIMEOUT_MS, milliseconds(*options.connect_timeout));
  }
  if (options.low_speed) {
    set(CURLOPT_LOW_SPEED_LIMIT, options.low_speed->bytes_per_second);
    set(CURLOPT_LOW_SPEED_TIME,
        std::max(1L, static_cast<long>(whole_seconds(options.low_speed->window))));
  }
  if (options.unix_socket) set(CURLOPT_UNIX_SOCKET_PATH, options.unix_socket->c_str());
  if (options.unix_socket || url_.is_loopback()) set(CURLOPT_PROXY, "");

  for (const auto& [host, address] : options.pins) {
    const auto target = address.is_v6() ? fmt::format("[{}]", address) : address.to_string();
    pins_ = curl().slist_append(pins_, fmt::format("{}::{}:", host, target).c_str());
  }
  set(CURLOPT_CONNECT_TO, pins_);
}

void Transfer::set_tls_options() {
  // Trust comes from the configuration alone, and libcurl would parse its whole CA bundle.
  for (auto option : {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH}) {
    set(option, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});

  if (const auto& config = pool_->options().tls) {
    set(CURLOPT_SSL_CTX_FUNCTION, configure_tls);
    set(CURLOPT_SSL_CTX_DATA, &config);
  }
}

void Transfer::set_request_options() {
  set(CURLOPT_URL, url_.to_string().c_str());
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_CUSTOMREQUEST, std::string(method_name(request_.method)).c_str());
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, this);

  if (request_.method == Method::Head) {
    set(CURLOPT_NOBODY, 1L);
  } else if (request_.upload) {
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request_.upload->size));
    set(CURLOPT_READFUNCTION, on_upload);
    set(CURLOPT_READDATA, this);
    // A stream cannot be rewound should a kept connection turn out to be dead.
    set(CURLOPT_FRESH_CONNECT, 1L);
  } else if (!request_.body.empty() || usually_has_body(request_.method)) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
    set(CURLOPT_POSTFIELDS, request_.body.data());
  }
}

void Transfer::set_header_options() {
  const auto append = [&](const std::string& line) {
    header_lines_ = curl().slist_append(header_lines_, line.c_str());
  };

  // To libcurl "Name;" is an empty header, and "Name:" says not to send one of its own.
  for (const auto& [name, value] : request_.headers) {
    append(trim(value).empty() ? name + ';' : name + ": " + value);
  }
  for (const std::string name : {"Content-Type", "Expect"}) {
    if (!request_.headers.contains(name)) append(name + ':');
  }

  set(CURLOPT_HTTPHEADER, header_lines_);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, on_header_line);
  set(CURLOPT_HEADERDATA, this);
}

// --- Running

void Transfer::drive_until(const std::function<bool()>& ready) {
  const SigpipeGuard guard;
  const auto& read_timeout = pool_->options().read_timeout;
  const auto started = system_clock().monotonic();
  const auto& stop = CancelScope::current();
  const Duration longest_poll = stop.stop_possible() ? LONGEST_CANCELLABLE_POLL : LONGEST_POLL;

  while (!finished_ && !ready()) {
    int running = 0;
    if (curl().multi_perform(multi_, &running)) return abandon(fail("the HTTP library failed"));
    if (running == 0) return collect_outcome();

    const auto now = system_clock().monotonic();
    auto left = deadline_ ? *deadline_ - now : Duration::max();
    if (read_timeout) left = std::min(left, *read_timeout - (now - started));
    if (left <= 0s) {
      const bool waited = read_timeout && *read_timeout - (now - started) <= left;
      return abandon(fail("operation timed out"), true, limit_words(waited ? "wait" : "total"));
    }
    if (ready()) return;
    if (stop.stop_requested()) return abandon(fail("the request was cancelled"));

    const auto wait = static_cast<int>(milliseconds(std::min(left, longest_poll)));
    curl().multi_poll(multi_, nullptr, 0, wait, nullptr);
  }
}

void Transfer::collect_outcome() {
  finished_ = true;
  int queued = 0;
  const CURLMsg* message = curl().multi_info_read(multi_, &queued);
  const CURLcode code = message ? message->data.result : CURLE_RECV_ERROR;
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // libcurl's own limits: the connection's, and the low speed.
    return abandon(explain(code), true, limit_words(connected_ ? "speed" : "connect"));
  }
  if (code != CURLE_OK) abandon(explain(code));
}

std::string Transfer::limit_words(std::string_view which) const {
  const auto& options = pool_->options();
  if (options.limit_origin == LimitOrigin::Unnamed) return {};

  const auto secs = [](std::optional<Duration> limit) { return whole_seconds(limit.value_or(0s)); };
  if (which == "wait") return fmt::format("{}s without a byte", secs(options.read_timeout));
  if (which == "connect") return fmt::format("{}s to connect", secs(options.connect_timeout));
  if (which == "speed" && options.low_speed) {
    return fmt::format("{}s below {} bytes a second", secs(options.low_speed->window),
                       options.low_speed->bytes_per_second);
  }
  return fmt::format("{}s in all", secs(request_.timeout ? request_.timeout : options.timeout));
}

Error Transfer::explain(CURLcode code) const {
  long os_code = 0;
  curl().easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_code);
  if (code == CURLE_COULDNT_CONNECT && os_code != 0) {
    return Error::of(OsError{static_cast<int>(os_code)});
  }
  return Error(error_text_[0] ? error_text_ : curl().easy_strerror(code));
}

/// Ends the transfer. The first reason given is the one that is reported.
void Transfer::abandon(const Error& reason, bool timed_out, std::string limit) {
  finished_ = true;
  if (failure_) return;

  using enum TransportError::Kind;
  failure_ = reason.wrapped_in(TransportError{
      .kind = has_head_ ? Body : (connected_ ? Request : Connect),
      .timed_out = timed_out,
      .url = url_,
      .limit = std::move(limit),
      .limit_from_flag = pool_->options().limit_origin == LimitOrigin::Flag,
  });
}

// --- What libcurl calls

int Transfer::on_connected(void* self, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(self);

  // libcurl sends a request again when a kept connection closes without a reply. But the server
  // may have acted on it.
  if (transfer.connected_ && !is_repeatable(transfer.request_.method)) {
    transfer.abandon(fail("connection closed before message completed"));
    return CURL_PREREQFUNC_ABORT;
  }
  transfer.connected_ = true;
  return CURL_PREREQFUNC_OK;
}

size_t Transfer::on_header_line(char* data, size_t, size_t size, void* self) try {
  auto& transfer = *static_cast<Transfer*>(self);
  const std::string_view line(data, size);
  if (transfer.has_head_) return size;  // A trailer.

  if (trim(line).empty()) {
    long status = 0;
    curl().easy_getinfo(transfer.easy_, CURLINFO_RESPONSE_CODE, &status);
    transfer.status_ = static_cast<int>(status);
    transfer.has_head_ = status >= 200 || status == 101;
  } else if (line.starts_with("HTTP/")) {
    transfer.headers_ = {};  // Those of an interim reply.
  } else if (const auto field = split_once(line, ":")) {
    transfer.headers_.add(std::string(field->first), std::string(trim(field->second)));
  }
  return size;
} catch (const std::bad_alloc&) {
  // No exception may cross libcurl; returning short makes it end the transfer.
  static_cast<Transfer*>(self)->abandon(fail("out of memory"));
  return 0;
}

size_t Transfer::on_body(char* data, size_t, size_t size, void* self) try {
  // One wait may bring many buffers; what the owner has not taken yet is held to about one, so a
  // body streams through bounded memory however fast it comes.
  auto& transfer = *static_cast<Transfer*>(self);
  if (transfer.piece_.size() - transfer.delivered_ >= static_cast<size_t>(RECEIVE_BUFFER_SIZE)) {
    transfer.paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer.piece_.append(data, size);
  return size;
} catch (const std::bad_alloc&) {
  static_cast<Transfer*>(self)->abandon(fail("out of memory"));
  return 0;
}

size_t Transfer::on_upload(char* buffer, size_t, size_t capacity, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const auto& upload = *transfer.request_.upload;
  const auto wanted = std::min<uint64_t>(capacity, upload.size - transfer.uploaded_);
  if (wanted == 0) return 0;

  auto count = upload.read(buffer, wanted);
  if (count && *count == 0) {
    count = fail("the request body ended after {} of {} bytes", transfer.uploaded_, upload.size);
  }
  if (!count) {
    transfer.abandon(count.error());
    return CURL_READFUNC_ABORT;
  }
  transfer.uploaded_ += *count;
  return *count;
}

}  // namespace corvel::http
