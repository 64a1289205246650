// HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace corvel::http {

constexpr bool is_success(int status) {
  return status >= 200 && status <= 299;
}

/// A client error or a server error.
constexpr bool is_error(int status) {
  return status >= 400 && status <= 599;
}

/// "Not Found"; empty for a code that has no registered phrase.
std::string_view reason_phrase(int status);

/// "404 Not Found".
std::string status_text(int status);

}  // namespace corvel::http
