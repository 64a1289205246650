// The stored state of compute nodes, instances, images, packages, disks and migrations. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

struct ComputeArea {
  ComputeArea() = default;
  explicit ComputeArea(MapSeeds& /*seeds*/) {}

  bool operator==(const ComputeArea&) const = default;
};

}  // namespace corvel::store::mem
