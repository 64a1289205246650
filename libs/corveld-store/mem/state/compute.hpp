// The stored state of compute nodes, instances, images, packages, disks and migrations. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct ComputeArea {
  ComputeArea() = default;
  explicit ComputeArea(MapSeeds& /*seeds*/) {}

  bool operator==(const ComputeArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
