// The host's VM memory reservoir as the status report carries it.
#pragma once

#include <cstdint>

#include "corvel-record/described.hpp"

namespace corvel::cn_platform {

/// Sizes in MiB.
struct ReservoirState {
  uint64_t free_mib = 0;
  uint64_t alloc_mib = 0;
  uint64_t transient_alloc_mib = 0;
  uint64_t limit_mib = 0;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::cn_platform
