// From a provider's reply to a grant or to an `OAuthError`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvel-http/response.hpp"
#include "identity-oauth/grants.hpp"

namespace corvel::oauth {

/// Each reads a success as its record, and any other reply as `decode_failure` does.
Result<TokenGrantResponse> decode_token_response(http::Response& response);
Result<DeviceAuthorizationResponse> decode_device_authorization(http::Response& response);

/// Describes a reply that is no success. A body that cannot be read counts as empty.
Error decode_failure(http::Response& response);

/// A failure of the HTTP client under an `OAuthError` of the kind `Transport`.
Error transport_failure(const Error& cause);

/// The Retry-After header, if it is a number of seconds and not a date.
std::optional<uint64_t> retry_after_header_seconds(const http::Headers& headers);

/// The number before a word that begins with "second", or else the first number.
std::optional<uint64_t> retry_after_description_seconds(std::string_view description);

}  // namespace corvel::oauth
