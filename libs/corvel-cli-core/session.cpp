#include "corvel-cli-core/session.hpp"

#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"

namespace corvel::cli {

CORVEL_RECORD(TokenResponse, FIELD(access_token), FIELD(refresh_token), FIELD(expires_in));

Result<http::Client> build_http_client(std::optional<std::string_view> bearer_token) {
  if (!bearer_token) return tls::build_http_client();

  auto header = TRY(http::bearer_header(*bearer_token).context("invalid bearer token characters"));
  return tls::build_http_client_with_headers({std::move(header)});
}

Result<http::Client> Session::http_client() const {
  if (!token) return build_http_client(std::nullopt);
  return build_http_client(token->expose());
}

}  // namespace corvel::cli
