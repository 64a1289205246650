// The stored state of the object-storage and file-storage deployments and the block-storage
// steps. Each field belongs to the operations that read or write it.
#pragma once

#include <cstdint>
#include <vector>

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/storage/peer_moves.hpp"

namespace corvel::store::mem {

struct StorageArea {
  StorageArea() = default;
  explicit StorageArea(MapSeeds& /*seeds*/) {}

  /// The `seq` of the last appended peer move; 0 before the first.
  uint64_t peer_move_seq = 0;
  /// The kept peer moves, oldest first.
  std::vector<PeerMove> peer_moves;

  bool operator==(const StorageArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
