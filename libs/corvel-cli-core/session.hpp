// What a tool holds of a signed-in profile.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-base/secret.hpp"
#include "corvel-cli-core/bearer.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cli {

struct Session {
  std::optional<Secret> token;

  Result<http::Client> http_client() const { return build_http_client(token); }
};

/// What a token endpoint answers (RFC 6749, section 5.1).
struct TokenResponse {
  Secret access_token;
  std::optional<Secret> refresh_token;
  std::optional<uint64_t> expires_in;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::cli
