// A bearer for the admin API of a control plane that setup has just made, usually before anybody
// has signed in: the operator's stored session when the server takes it, else a sign-in as root
// with the one-time password from corveld's bootstrap log. Nothing is stored.
#pragma once

#include <iosfwd>
#include <string>

#include "corvel-base/secret.hpp"
#include "corveladm/setup/host.hpp"

namespace corveladm::setup {

Result<Secret> resolve_admin_bearer(const SetupHost& host, const std::string& endpoint,
                                    const Uuid& corveld_zone, std::ostream& out);

}  // namespace corveladm::setup
