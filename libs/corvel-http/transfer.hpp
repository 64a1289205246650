// One request and its reply on the wire. Private to this library.
//
// A transfer advances only while its owner waits on it, on the owner's thread, so a body never
// piles up faster than it is read.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "corvel-http/client.hpp"
#include "corvel-http/curl.hpp"

namespace corvel::http {

/// What the copies of a client share. libcurl keeps open connections in its multi handles, each of
/// which may serve one thread at a time; so a transfer borrows one and gives it back.
class ConnectionPool {
 public:
  explicit ConnectionPool(ClientOptions options) : options_(std::move(options)) {}
  ~ConnectionPool();

  const ClientOptions& options() const { return options_; }

  CURLM* borrow();
  void give_back(CURLM* multi);

 private:
  const ClientOptions options_;
  std::mutex mutex_;
  std::vector<CURLM*> idle_;
};

class Transfer {
 public:
  /// `deadline` is a reading of the monotonic clock.
  Transfer(std::shared_ptr<ConnectionPool> pool, Request request, Url url,
           std::optional<Duration> deadline);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  /// Sends the request and waits until the status and the headers are known.
  Result<> await_head();

  int status() const { return status_; }
  const Headers& headers() const { return headers_; }
  const Url& url() const { return url_; }

  /// The next piece of the body, valid until the next call; empty at the end.
  Result<std::string_view> next_piece();

 private:
  Result<> start();
  void set_connection_options();
  void set_tls_options();
  void set_request_options();
  void set_header_options();
  template <class Value>
  void set(CURLoption option, Value value);

  void drive_until(const std::function<bool()>& ready);
  void collect_outcome();
  Error explain(CURLcode code) const;
  /// `limit` says which limit ended it, for a time-out.
  void abandon(const Error& reason, bool timed_out = false, std::string limit = {});
  std::string limit_words(std::string_view which) const;

  static int on_connected(void* self, char*, char*, int, int);
  static size_t on_header_line(char* data, size_t, size_t size, void* self);
  static size_t on_body(char* data, size_t, size_t size, void* self);
  static size_t on_upload(char* buffer, size_t, size_t capacity, void* self);

  const std::shared_ptr<ConnectionPool> pool_;
  const Request request_;
  const Url url_;
  const std::optional<Duration> deadline_;

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* header_lines_ = nullptr;
  curl_slist* pins_ = nullptr;
  CURLcode option_fault_ = CURLE_OK;
  char error_text_[CURL_ERROR_SIZE] = {};

  bool connected_ = false;
  uint64_t uploaded_ = 0;
  bool has_head_ = false;
  int status_ = 0;
  Headers headers_;
  std::string piece_;
  size_t delivered_ = 0;  ///< How much of `piece_` the owner has seen.
  /// Whether the body waits in libcurl until the owner has taken what `piece_` holds.
  bool paused_ = false;
  bool finished_ = false;
  std::optional<Error> failure_;
};

}  // namespace corvel::http
