// The stored state of the object-storage and file-storage deployments and the block-storage
// steps. Each field belongs to the operations that read or write it.
#pragma once

#include <cstdint>

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct StorageArea {
  StorageArea() = default;
  explicit StorageArea(MapSeeds& /*seeds*/) {}

  /// The `seq` of the last appended peer move; 0 before the first.
  uint64_t peer_move_seq = 0;

  bool operator==(const StorageArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
