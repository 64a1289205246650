#include "corveld-cn-platform/vesprix/reservoir.hpp"

#include "corvel-record/table.hpp"

namespace corvel::cn_platform {

CORVEL_RECORD(ReservoirState, FIELD(free_mib), FIELD(alloc_mib), FIELD(transient_alloc_mib),
              FIELD(limit_mib));

}  // namespace corvel::cn_platform
