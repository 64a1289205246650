// What a provider answers when it grants a request. These readers are lenient: they require only
// what the standards do, and skip every key that they do not know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/secret.hpp"
#include "corvel-record/described.hpp"

namespace corvel::oauth {

/// From the token endpoint (RFC 6749, 5.1).
struct TokenGrantResponse {
  Secret access_token;
  std::string token_type;
  /// Seconds, as the provider states them: possibly negative, possibly huge.
  int64_t expires_in = 0;
  std::optional<Secret> refresh_token;
  std::optional<Secret> id_token;
  std::optional<std::string> scope;
  CORVEL_DESCRIBED;
};

/// From the device authorization endpoint (RFC 8628, 3.2).
struct DeviceAuthorizationResponse {
  Secret device_code;
  std::string user_code;
  std::string verification_uri;
  std::optional<std::string> verification_uri_complete;
  int64_t expires_in = 0;
  std::optional<uint32_t> interval;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::oauth
