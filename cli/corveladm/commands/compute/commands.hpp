// The commands for instances and what belongs to them, and for zones that nobody manages.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command INSTANCE;
extern const Command LS;
extern const Command DISK;
extern const Command NIC;
extern const Command MIGRATION;
extern const Command META;
extern const Command LEGACY;
extern const Command DORVABLOCK;

}  // namespace corveladm::commands
