// What the HTTP client is asked to send.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-http/headers.hpp"
#include "corvel-http/percent.hpp"

namespace corvel::http {

enum class Method { Get, Head, Post, Put, Patch, Delete };

/// "GET", "POST", ...
std::string_view method_name(Method method);

/// A body that is read while it is sent, and so never held whole.
struct Upload {
  /// Announced as Content-Length. A source that ends early fails the request.
  uint64_t size = 0;
  /// Fills at most `capacity` bytes and gives their number; 0 at the end.
  std::function<Result<size_t>(char* buffer, size_t capacity)> read;

  /// Fails with the bare `OsError`.
  static Result<Upload> from_file(const std::string& path);
};

struct Request {
  Method method = Method::Get;
  /// Dot segments in its path are sent as they are written.
  std::string url;
  /// These win over the client's default headers of the same name.
  Headers headers;
  std::string body;
  /// Takes the place of `body`.
  std::optional<Upload> upload;
  /// Takes the place of the client's `timeout`.
  std::optional<Duration> timeout;

  /// Sets the body, and the content type unless the request has one.
  void set_json(std::string json);
  void set_form(const FormPairs& pairs);
};

}  // namespace corvel::http
