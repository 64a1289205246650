// The subtrees of VPC networking.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command VPC;

}  // namespace corveladm::commands
