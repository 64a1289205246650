// The stored state of sandboxes, their templates, builds, pool and usage. Each field belongs to the
// operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct SandboxArea {
  SandboxArea() = default;
  explicit SandboxArea(MapSeeds& /*seeds*/) {}

  bool operator==(const SandboxArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
