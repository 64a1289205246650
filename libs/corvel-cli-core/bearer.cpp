#include "corvel-cli-core/bearer.hpp"

#include "corvel-cli-core/cli_error.hpp"
#include "corvel-tls/client.hpp"

namespace corvel::cli {

Result<http::Client> build_http_client(const std::optional<Secret>& token) {
  if (!token) return tls::build_http_client();

  // A credential that no header can carry is the operator's to mend, like a bad flag.
  auto header = http::bearer_header(token->expose());
  if (!header) return usage_error("invalid bearer token characters");
  return tls::build_http_client_with_headers({std::move(*header)});
}

}  // namespace corvel::cli
