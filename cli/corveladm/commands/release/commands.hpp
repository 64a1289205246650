// The program's release channel: what it offers, and the program's updates of itself.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command INSTALL;
extern const Command CHANNEL;
extern const Command SELF_UPDATE;
extern const Command VERSIONS;

}  // namespace corveladm::commands
