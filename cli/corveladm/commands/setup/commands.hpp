// The bring-up of a data center's first headnode.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command SETUP;

}  // namespace corveladm::commands
