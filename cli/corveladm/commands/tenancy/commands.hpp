// The subtrees of silos, tenants, projects and their keys.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command SILO;

}  // namespace corveladm::commands
