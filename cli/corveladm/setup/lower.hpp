// An approved answers plan, turned into the options that the command-line flags would give, so
// that both roads of a setup run share one bootstrap.
#pragma once

#include "corvel-config-core/plan/plan.hpp"
#include "corveladm/setup/opts.hpp"

namespace corveladm::setup {

/// Which network carries the control plane and where its zones' addresses come from: the plan's
/// genesis allocations when that network has an infra range, else --fdb-ip and --corveld-ip.
Result<SetupOpts> lower_to_opts(const corvel::config::Plan& plan, SetupOpts incoming);

}  // namespace corveladm::setup
