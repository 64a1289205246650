// The typed cause of every failed OAuth request: `error.find<oauth::OAuthError>()`.
//
// Its message holds the provider's own words, so scrub it before it reaches a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::oauth {

/// The codes of RFC 6749, 5.2 and RFC 8628, 3.5. `Unknown` stands for every other text.
enum class OAuthErrorCode {
  AuthorizationPending,
  SlowDown,
  AccessDenied,
  ExpiredToken,
  InvalidGrant,
  InvalidClient,
  InvalidRequest,
  InvalidScope,
  UnauthorizedClient,
  UnsupportedGrantType,
  ServerError,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(OAuthErrorCode);

struct OAuthErrorBody {
  std::optional<OAuthErrorCode> error;
  std::optional<std::string> description;

  /// Reads both the OAuth form of an error and that of the identity service's other endpoints.
  static Result<OAuthErrorBody> parse(std::string_view json);

  /// "slow_down: polling too fast".
  std::string to_string() const;
};

struct OAuthError {
  enum class Kind {
    Transport,           ///< No reply, or a success that does not decode. The chain says why.
    OAuth,               ///< A refusal that names a code.
    RateLimited,         ///< Status 429, whatever its body.
    UnexpectedResponse,  ///< Any other reply that is no success.
  };

  Kind kind;
  /// Of `OAuth`.
  OAuthErrorBody body;
  /// Of `RateLimited`: the seconds to wait, if the provider said.
  std::optional<uint64_t> retry_after;
  /// Of `UnexpectedResponse`.
  int status = 0;
  /// The body of an `UnexpectedResponse`, or what the HTTP client said of a `Transport`.
  std::string text;

  std::string message() const;
};

/// The code with which the provider refused, if that is what the failure is.
std::optional<OAuthErrorCode> refusal_code(const Error& error);

}  // namespace corvel::oauth
