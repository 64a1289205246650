// Getting one generation of the console's secret into every zone, from whatever state an earlier
// run left: a rollout of this generation that is running is joined, one of another generation is
// waited out, and one that has reached all of today's zones is not repeated.
#pragma once

#include <functional>

#include "corveladm/identity/rotation/console_rollout.hpp"
#include "corveladm/identity/rotation/recovery.hpp"

namespace corveladm::commands::sso {

struct RollOut {
  const Recovery& record;
  uint64_t generation = 0;
  bool no_wait = false;

  /// Asked before a rollout is started: the secret must not have been replaced meanwhile.
  std::function<Result<>()> ensure_current;
};

struct RolledOut {
  Uuid operation;
  RolloutPlan plan;        ///< Under which it was started or found.
  bool delivered = false;  ///< Otherwise it is still running, which takes `no_wait`.
};

Result<RolledOut> roll_out(ConsoleRollout& rollout, Clock& clock, const RollOut& job);

}  // namespace corveladm::commands::sso
