// The commands for compute nodes (CNs), and for the platform images that they boot.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command CN;
extern const Command CNS;
extern const Command LEGACY_CNS;
extern const Command PI;

}  // namespace corveladm::commands
