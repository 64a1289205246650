// The stored state of silos, users, API keys, identity providers and issuer bindings. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct TenancyArea {
  explicit TenancyArea(MapSeeds& /*seeds*/) {}
};

}  // namespace corvel::store::mem
