// The stored state of limits, usage, ledgers, metering and the billing export. Each field belongs
// to the operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct LedgerArea {
  LedgerArea() = default;
  explicit LedgerArea(MapSeeds& /*seeds*/) {}

  bool operator==(const LedgerArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
