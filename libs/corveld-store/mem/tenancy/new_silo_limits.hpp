// The limits a silo receives when it has none: the built-in plans, with the standard plan's
// sandbox and relay counts taken from the cluster settings as they stand now.
#pragma once

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/limits.hpp"

namespace corvel::store::mem {

struct Inner;

SiloLimits new_silo_limits(const Inner& inner, const Uuid& silo_id, Time now);

}  // namespace corvel::store::mem
