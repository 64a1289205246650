// The stored state of VPCs, subnets, NICs, addresses, routes, firewalls and load balancers. Each
// field belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct NetworkArea {
  explicit NetworkArea(MapSeeds& /*seeds*/) {}
};

}  // namespace corvel::store::mem
