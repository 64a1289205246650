// An HTTPS client that sends a bearer token with every request and trusts the data center's
// anchors.
#pragma once

#include <optional>

#include "corvel-base/secret.hpp"
#include "corvel-http/client.hpp"

namespace corvel::cli {

/// Without a token there is no Authorization header. Fails on a token with a control character.
Result<http::Client> build_http_client(const std::optional<Secret>& token);

}  // namespace corvel::cli
