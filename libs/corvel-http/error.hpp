// The typed cause of every failure of the HTTP client. The links below it say what happened, and
// the innermost is the most precise: "Connection refused (os error 111)".
#pragma once

#include <optional>
#include <string>

#include "corvel-base/error.hpp"
#include "corvel-http/url.hpp"

namespace corvel::http {

struct TransportError {
  enum class Kind {
    Build,     ///< The request is malformed; nothing was sent.
    Connect,   ///< No connection came about: name resolution, TCP or the TLS handshake.
    Request,   ///< Connected, but no reply head arrived.
    Redirect,  ///< A redirect could not be followed.
    Body,      ///< The reply body broke off.
    Decode,    ///< The reply body is not of the form that the caller reads it as.
    Status,    ///< `Response::error_for_status` met a status from 400 to 599.
  };

  Kind kind;
  bool timed_out = false;
  std::optional<Url> url;
  int status = 0;
  /// For a time-out of a client whose limits have an origin: the limit that fired, in words
  /// ("30s without a byte"), and whether the user's `--timeout` set it.
  std::string limit;
  bool limit_from_flag = false;

  bool is_timeout() const { return timed_out; }
  bool is_connect() const { return kind == Kind::Connect; }

  std::string message() const;
};

/// The cause of a `Response::bytes` that met more than its limit.
struct BodyTooLarge {
  size_t limit;

  std::string message() const;
};

/// A failure of the client whose URL keeps no query, for URLs whose query is a credential: it
/// still names the server and the path.
Error without_query(const Error& error);

}  // namespace corvel::http
