// The peer-move log: appends numbered from the last move ever appended and stamped with one
// time, pages after a reader's cursor, trims by time (numbers are never reused), and the wait for
// an append, over the frame's one wait loop.
#include <algorithm>

#include "corveld-store/mem/cluster/cluster.hpp"
#include "corveld-store/mem/state/storage.hpp"

namespace corvel::store::mem {

Result<uint64_t> MemCluster::append_peer_moves(std::vector<NewPeerMove> moves) {
  return frame_.change(
      writes("append_peer_moves"),
      [&](Inner& inner) -> Result<uint64_t> {
        StorageArea& storage = *inner.storage;
        const Time at = frame_.now();
        storage.peer_moves.reserve(storage.peer_moves.size() + moves.size());
        for (NewPeerMove& move : moves) {
          storage.peer_moves.push_back(PeerMove{.subject = std::move(move.subject),
                                                .from_peer = std::move(move.from_peer),
                                                .to_peer = std::move(move.to_peer),
                                                .pair = move.pair,
                                                .seq = ++storage.peer_move_seq,
                                                .recorded_at = at});
        }
        return storage.peer_move_seq;
      },
      &frame_.wake.peer_move_appended);
}

Result<PeerMovePage> MemCluster::peer_moves_since(uint64_t cursor, uint64_t max_moves) {
  return frame_.look(reads("peer_moves_since"), [&](const Inner& inner) -> Result<PeerMovePage> {
    const StorageArea& storage = *inner.storage;
    return page(storage.peer_moves, cursor, storage.peer_move_seq, max_moves);
  });
}

Result<uint64_t> MemCluster::trim_peer_moves(Time before) {
  return frame_.change(writes("trim_peer_moves"), [&](Inner& inner) -> Result<uint64_t> {
    return std::erase_if(inner.storage->peer_moves,
                         [&](const PeerMove& move) { return move.recorded_at < before; });
  });
}

Result<uint64_t> MemCluster::wait_peer_move(uint64_t cursor, Duration timeout) {
  return frame_.wait_for(frame_.wake.peer_move_appended, timeout, [&](const Inner& inner) {
    const uint64_t seq = inner.storage->peer_move_seq;
    return Waited<uint64_t>{seq, seq > cursor};
  });
}

}  // namespace corvel::store::mem
