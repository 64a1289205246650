// The stored state of external IPs, filesystems, NAS gateways and load balancers. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct ServicesArea {
  ServicesArea() = default;
  explicit ServicesArea(MapSeeds& /*seeds*/) {}

  bool operator==(const ServicesArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
