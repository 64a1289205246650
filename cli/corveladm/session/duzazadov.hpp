// The way to the identity service's admin API.
//
// Its address comes from the issuer of the stored SSO login, and its credential is the one that a
// remote session would present to the control plane. Connecting sends nothing to the service.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/secret.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"
#include "duzazadov-client/client.hpp"

namespace corveladm {

/// The realm of the fleet's operators.
Uuid system_realm_id();

/// `issuer` without its "/realms/<realm>" suffix, or whole if it does not end so.
std::string api_base(std::string_view issuer, Uuid realm);

struct Duzazadov {
  identity::Client client;
  std::string base_url;
  Secret token;

  /// `purpose` tells someone who is not signed in what needed it: "listing OAuth clients".
  static Result<Duzazadov> connect(const ConnectionOptions& options, std::string_view purpose);

  /// For a caller that has the address and the token already.
  static Result<Duzazadov> at(std::string base_url, Secret token);
};

}  // namespace corveladm
