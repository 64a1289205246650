// `corvel-setupd check-disks`: whether this machine's disks hold an installed system's pools that
// nothing has imported, as the install media leaves them. Its exit status is the answer: 0 none,
// 2 some (with what to do), 1 when it cannot tell.
#pragma once

#include "corvel-args/command.hpp"

namespace corvel::setupd {

extern const args::Command CHECK_DISKS;

}  // namespace corvel::setupd
