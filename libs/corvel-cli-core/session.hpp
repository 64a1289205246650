// For tools that hold a bearer token: an HTTPS client that sends it with every request and trusts
// the data center's anchors.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvel-base/secret.hpp"
#include "corvel-http/client.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cli {

/// Without a token there is no Authorization header. Fails on a token with a control character.
Result<http::Client> build_http_client(std::optional<std::string_view> bearer_token);

struct Session {
  std::optional<Secret> token;

  Result<http::Client> http_client() const;
};

/// What a token endpoint answers (RFC 6749, section 5.1).
struct TokenResponse {
  Secret access_token;
  std::optional<Secret> refresh_token;
  std::optional<uint64_t> expires_in;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::cli
