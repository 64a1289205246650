// The stored state of billing connections, usage, ledgers, metering and the audit outbox. Each
// field belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct BillingArea {
  explicit BillingArea(MapSeeds& /*seeds*/) {}
};

}  // namespace corvel::store::mem
