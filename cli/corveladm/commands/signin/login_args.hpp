// Where to sign in and as whom: what `configure` and `login` both take, and ask for when they must.
#pragma once

#include "corveladm/context.hpp"
#include "corveladm/session/config.hpp"

namespace corveladm::commands {

struct SignedIn {
  std::string username;
  Tokens tokens;
};

struct LoginArgs {
  std::optional<std::string> endpoint;
  std::optional<std::string> username;
  bool password_stdin = false;

  /// The command's own --endpoint, or else the global one, or else CORVELADM_ENDPOINT.
  std::optional<std::string> given_endpoint(const Context& ctx) const;

  /// Asks for the user name and the password as far as need be, and trades them for tokens.
  Result<SignedIn> sign_in_at(const std::string& endpoint) const;
};

}  // namespace corveladm::commands
