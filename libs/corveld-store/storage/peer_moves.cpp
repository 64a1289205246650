/*
 * Pages through a log of peer moves by sequence number, handing back a cursor for the next call.
 */
#include "corveld-store/storage/peer_moves.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(NewPeerMove, FIELD(subject), FIELD(from_peer), FIELD(to_peer), FIELD(pair));
CORVEL_RECORD(PeerMove, FIELD(subject), FIELD(from_peer), FIELD(to_peer), FIELD(pair), FIELD(seq),
              FIELD(recorded_at));
CORVEL_RECORD(PeerMovePage, FIELD(moves), FIELD(next_cursor), FIELD(oldest_seq), FIELD(latest_seq));

PeerMovePage page(std::span<const PeerMove> log, uint64_t since, uint64_t latest_seq,
                  uint64_t limit) {
  PeerMovePage page{.next_cursor = since,
                    .oldest_seq = log.empty() ? latest_seq + 1 : log.front().seq,
                    .latest_seq = latest_seq};
  // Needs `log` in ascending `seq`. With entries 2, 4, 5, 7, `since` 3 and `limit` 2 it takes 4
  // and 5, and the cursor becomes 5; an empty page leaves it at `since`.
  for (const auto& move : log) {
    if (page.moves.size() >= limit) break;
    if (move.seq > since) page.moves.push_back(move);
  }
  if (!page.moves.empty()) page.next_cursor = page.moves.back().seq;
  return page;
}

}  // namespace corvel::store
