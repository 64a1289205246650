/*
 * Picks the endpoint and turns a user name and password into tokens: given options win, prompts
 * fill the gaps, and the name used travels back with the tokens so that the caller can show it.
 */
#include "corveladm/commands/signin/login_args.hpp"

#include "corvel-cli-core/prompt.hpp"
#include "corveladm/session/password.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::commands {

std::optional<std::string> LoginArgs::given_endpoint(const Context& ctx) const {
  return endpoint ? endpoint : explicit_endpoint(ctx.connection);
}

Result<SignedIn> LoginArgs::sign_in_at(const std::string& endpoint) const {
  const auto user =
      username ? *username : TRY(prompt_text("Username", "root").context("read username"));
  const auto password = TRY(read_password(password_stdin));
  return SignedIn{user, TRY(exchange_password(endpoint, user, password))};
}

}  // namespace corveladm::commands
