// The subtree of the zones that the control plane itself runs on.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command INFRA;

// Below `infra`.
extern const Command INFRA_ZONE;
extern const Command INFRA_PORTAL;
extern const Command INFRA_NOTIFYD;
extern const Command INFRA_DORVAFS;

// Below `infra dorvafs`.
extern const Command INFRA_DORVAFS_DEPLOY;

}  // namespace corveladm::commands
