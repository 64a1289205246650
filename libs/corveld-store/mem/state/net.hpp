// The stored state of VPCs, subnets, NICs, addresses, routes, firewalls and DNS. Each field belongs
// to the operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct NetArea {
  NetArea() = default;
  explicit NetArea(MapSeeds& /*seeds*/) {}

  bool operator==(const NetArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
