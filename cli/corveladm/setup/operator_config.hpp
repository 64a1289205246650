// The operator on the first host can use corveladm against the new control plane at once: setup
// signs in as root with corveld's one-time password and stores the token pair, unless a
// credential for that endpoint is already stored.
#pragma once

#include <iosfwd>
#include <string>

#include "corveladm/setup/host.hpp"

namespace corveladm::setup {

/// True when it signed in now, false when corveladm was already configured for `endpoint`.
Result<bool> configure_corveladm(const SetupHost& host, const std::string& endpoint,
                                 const Uuid& corveld_zone);

/// The step with its report; setup goes on whatever it gave.
void configure_corveladm_step(const SetupHost& host, const std::string& endpoint,
                              const Uuid& corveld_zone, std::ostream& out);

}  // namespace corveladm::setup
