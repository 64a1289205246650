// Signing in to the control plane with a user name and a password.
#pragma once

#include "corveladm/session/config.hpp"

namespace corveladm {

/// Trades the password for a pair of tokens. Nothing is stored.
Result<Tokens> exchange_password(const std::string& endpoint, const std::string& username,
                                 const Secret& password);

/// `previous`, or a new configuration, with this endpoint and these tokens.
Config reauthenticated_config(std::optional<Config> previous, std::string endpoint, Tokens tokens);

}  // namespace corveladm
