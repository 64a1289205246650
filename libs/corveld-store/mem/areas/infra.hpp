// The stored state of infrastructure zones, storage deployments, certificates and DNS. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct InfraArea {
  explicit InfraArea(MapSeeds& /*seeds*/) {}
};

}  // namespace corvel::store::mem
