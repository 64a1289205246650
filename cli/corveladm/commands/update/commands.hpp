// Updating this host's components from the release channel, and the control plane's rolls of its
// FoundationDB members and object-storage deployments.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command UPDATE;

}  // namespace corveladm::commands
