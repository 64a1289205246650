// The stored state of sandboxes, their templates, builds, pool and usage. Each field belongs to the
// operations that read or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

struct SandboxArea {
  SandboxArea() = default;
  explicit SandboxArea(MapSeeds& /*seeds*/) {}

  bool operator==(const SandboxArea&) const = default;
};

}  // namespace corvel::store::mem
