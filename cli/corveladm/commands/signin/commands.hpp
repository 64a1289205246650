// The commands that write config.json, remove it, or hand its session to a shell.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command CONFIGURE;
extern const Command LOGIN;
extern const Command LOGOUT;
extern const Command ENV;

}  // namespace corveladm::commands
