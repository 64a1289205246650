// `corvel-setupd check-disks`: whether this machine's disks hold an installed system's pools that
// nothing has imported, as the install media leaves them. Its exit status is the answer: 0 none,
// 2 some (with what to do), 1 when it cannot tell.
#pragma once

#include <vector>

#include "corvel-args/command.hpp"
#include "corvel-base/result.hpp"
#include "corvel-setupd/service/install/runner.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd::storage {

/// The pools "zones" and "bpool" among those that `zpool import` offers.
Result<std::vector<ImportablePool>> installed_here(const Runner& runner);

}  // namespace corvel::setupd::storage

namespace corvel::setupd {

extern const args::Command CHECK_DISKS;

}  // namespace corvel::setupd
