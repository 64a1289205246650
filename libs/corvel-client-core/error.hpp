// The typed cause of every failed `send`: `error.find<client::ApiCallError>()`.
//
//   auto vpc = client.vpc_view().vpc_id(id).send();
//   if (!vpc && client::error_status(vpc.error()) == 404) ...
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/error.hpp"
#include "corvel-base/result.hpp"
#include "corvel-client-core/error_body.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/headers.hpp"

namespace corvel::client {

struct ApiCallError {
  /// Below a `Transport` and a `BodyRead`, the chain goes on with an `http::TransportError`.
  enum class Kind {
    RequestInvalid,   ///< A parameter or the body is missing or unfit; nothing was sent.
    Transport,        ///< No reply head arrived.
    ErrorReply,       ///< A status from 400 to 599, with the error body.
    BodyRead,         ///< The reply's body broke off.
    BadPayload,       ///< The body, of a success or of a failure, is not of its type.
    UnexpectedReply,  ///< Neither the operation's success status nor a failure.
  };

  Kind kind;
  /// The library whose client failed, such as "corvel-admin-client".
  std::string_view service;
  /// The request that failed; absent when none could be formed.
  std::optional<LastRequest> request;

  /// What is wrong with the request, or what the transport or the JSON reader said.
  std::string reason;

  /// Of an `ErrorReply` and an `UnexpectedReply`.
  int status = 0;
  http::Headers headers;
  /// Of an `ErrorReply`. Where the reply held no error record (a proxy's page, an empty body),
  /// `body` says what its status means, and `is_record` is false.
  ErrorBody body;
  bool is_record = true;
  /// Of a `BadPayload`, unless the operation's reply may hold a secret.
  std::optional<std::string> payload;

  std::string message() const;
};

/// The `ErrorReply` in the chain, if the failure is a server's refusal. It lives as long as
/// `error`.
const ApiCallError* error_reply(const Error& error);

/// The status of that refusal.
std::optional<int> error_status(const Error& error);

/// True when no reply head arrived: the server could not be reached, or went away before it
/// answered. A caller that waits out a restart tries again on this, and on nothing else.
bool unanswered(const Error& error);

/// The text with "<redacted>" for each of `secrets`, as it is and as JSON, a reader's complaint or
/// percent-encoding would escape it, in ISO 8859-1 bytes, in base64, and with its letters all in
/// upper or all in lower case. It works on the bytes, so a header need not be UTF-8. Empty secrets
/// are passed over.
std::string hide_secrets(std::string text, std::initializer_list<std::string_view> secrets);

/// A refusal, or the error page of a proxy, may quote the request that carried `secrets`. The
/// same failure with each of them hidden in every text of the reply (message, code, request id,
/// headers), and without the reply that could not be read. The send cycle hides the bearer
/// credential of every request so, where a reply quotes it; a caller adds the secrets of its
/// request body.
Error without_secrets(const Error& error, std::initializer_list<std::string_view> secrets);

template <typename T>
Result<T> without_secrets(Result<T> result, std::initializer_list<std::string_view> secrets) {
  if (!result) return without_secrets(result.error(), secrets);
  return result;
}

}  // namespace corvel::client
