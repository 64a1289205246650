// The host-local half of `update`: every requested component planned on this host, shown,
// confirmed when something running would be reprovisioned or restarted, and applied in order.
#pragma once

#include "corvel-base/clock.hpp"
#include "corveladm/update/components.hpp"

namespace corveladm::update {

/// `dorvad_managed` and `fdb_managed` leave those components to the control plane's rolls.
Result<> run_local(const UpdateOpts& opts, bool dorvad_managed, bool fdb_managed, Clock& clock);

}  // namespace corveladm::update
