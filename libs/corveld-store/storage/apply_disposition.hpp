// What applying the plan of an object-storage deployment came to. Only the reply to an apply
// carries it; reads and listings observed no such decision.
#pragma once

#include "corvel-record/described.hpp"

namespace corvel::store {

enum class DorvadApplyDisposition {
  Created,
  Idempotent,
  EndpointUpdated,
  FdbHaPolicyUpgraded,
  ReconfigurationStarted,
  ReconfigurationObserved,
  ReconfigurationResumed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(DorvadApplyDisposition);

}  // namespace corvel::store
