// The stored state of sandboxes, their templates, builds, pool and usage. Each field belongs to the
// operations that read or write it.
#pragma once

#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct SandboxArea {
  explicit SandboxArea(MapSeeds& /*seeds*/) {}
};

}  // namespace corvel::store::mem
