#include "corvel-cli-core/bearer.hpp"

#include "corvel-tls/client.hpp"

namespace corvel::cli {

Result<http::Client> build_http_client(const std::optional<Secret>& token) {
  if (!token) return tls::build_http_client();

  auto header =
      TRY(http::bearer_header(token->expose()).context("invalid bearer token characters"));
  return tls::build_http_client_with_headers({std::move(header)});
}

}  // namespace corvel::cli
