// The commands in which the program describes itself. None needs a session.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command COMPLETION;
extern const Command LLMS_TXT;
extern const Command LLMS_FULL_TXT;
extern const Command API_VERSION;

}  // namespace corveladm::commands
