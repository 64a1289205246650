// The one way a profile reads a vendor's document: a GET through the caller's client, a status
// below 400, the whole body. Each failure names the URL.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/format.hpp"
#include "corvel-base/result.hpp"
#include "corvel-http/client.hpp"

namespace corvel::nocloud {

/// A line on standard error, where every progress line of a profile goes.
template <class... Args>
void progress(fmt::format_string<Args...> format, Args&&... args) {
  fmt::print(stderr, format, std::forward<Args>(args)...);
  std::fflush(stderr);
}

/// Sent, answered below 400: "GET {}" or "status from {}" otherwise.
Result<http::Response> get_ok(const http::Client& client, std::string_view url,
                              http::Headers headers = {});

/// The body as UTF-8, each invalid sequence as U+FFFD; "read body of {}" when it cannot be read.
Result<std::string> fetch_text(const http::Client& client, std::string_view url,
                               http::Headers headers = {});

/// Prints "Fetching {}" first.
Result<std::string> fetch_text_announced(const http::Client& client, std::string_view url,
                                         http::Headers headers = {});

/// The headers of the code host's release API.
http::Headers code_host_headers();

}  // namespace corvel::nocloud
