// The subtree of the control plane's database.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command FDB;

}  // namespace corveladm::commands
