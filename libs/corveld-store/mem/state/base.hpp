// The stored state of the base area's leaf records. Each field belongs to the operations that read
// or write it.
#pragma once

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct BaseArea {
  BaseArea() = default;
  explicit BaseArea(MapSeeds& /*seeds*/) {}

  bool operator==(const BaseArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
