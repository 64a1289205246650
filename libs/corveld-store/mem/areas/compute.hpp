// The stored state of compute nodes, instances, images, packages, jobs, disks and metadata. Each
// field belongs to the operations that read or write it.
#pragma once

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct ComputeArea {
  explicit ComputeArea(MapSeeds& /*seeds*/) {}
};

}  // namespace corvel::store::mem
