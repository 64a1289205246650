#include "corveladm/session/password.hpp"

#include "corvel-admin-client/core.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/session/shown_endpoint.hpp"

namespace corveladm {

Result<Tokens> exchange_password(const std::string& endpoint, const std::string& username,
                                 const Secret& password) {
  const admin::LoginRequest login{.password = password.expose(), .username = username};
  auto request = anonymous_client(endpoint).auth_login().body(login);
  auto tokens = client::without_secrets(request.send(), {login.password});
  const auto reply = TRY(std::move(tokens).context("login against {}", shown_endpoint(endpoint)));
  return Tokens::from(reply).context("login against {}", shown_endpoint(endpoint));
}

Config reauthenticated_config(std::optional<Config> previous, std::string endpoint, Tokens tokens) {
  Config config = std::move(previous).value_or(Config{});
  config.endpoint = std::move(endpoint);
  config.tokens = std::move(tokens);
  return config;
}

}  // namespace corveladm
