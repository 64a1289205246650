// A reply whose head has arrived. The body is read on demand, whole or piece by piece, and still
// under the request's time-out. Dropping a reply abandons what is left of it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-http/error.hpp"
#include "corvel-http/headers.hpp"
#include "corvel-http/status.hpp"

namespace corvel::http {

class Transfer;

class Response {
 public:
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  int status() const;
  bool is_success() const { return http::is_success(status()); }
  const Headers& headers() const;
  /// Where the reply came from, after any redirects.
  const Url& url() const;
  std::optional<uint64_t> content_length() const;

  /// Fails on a status from 400 to 599.
  Result<> error_for_status() const;

  /// The rest of the body. More than `limit` bytes, declared or sent, fail with `BodyTooLarge`.
  Result<std::string> bytes(size_t limit = std::numeric_limits<size_t>::max());

  /// The rest of the body, with U+FFFD for whatever is not UTF-8.
  Result<std::string> text();

  /// The next piece of the body; empty at its end.
  Result<std::string> chunk();

  /// Hands `sink` the rest of the body piece by piece, and stops at its first failure.
  Result<> stream(const std::function<Result<>(std::string_view)>& sink);

 private:
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace corvel::http
