// The stored state of silos, tenants, users, API keys, identity providers and issuer bindings. Each
// field belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct TenancyArea {
  TenancyArea() = default;
  explicit TenancyArea(MapSeeds& /*seeds*/) {}

  bool operator==(const TenancyArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
