// The subtrees that look at the control plane itself.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command AUDIT;
extern const Command CONFIG;
extern const Command FIND;
extern const Command JOB;
extern const Command OPERATION;
extern const Command SYSTEM;

}  // namespace corveladm::commands
