// The subtrees that look at the control plane itself.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command SYSTEM;

}  // namespace corveladm::commands
