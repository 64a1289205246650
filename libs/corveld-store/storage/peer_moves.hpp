// The store's log of peer moves: writers append, readers follow it from a cursor of their own.
// The log gives each move its sequence number and time; what a move says is the writer's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct NewPeerMove {
  std::string subject;
  std::string from_peer;
  std::string to_peer;
  std::pair<uint32_t, uint32_t> pair;  ///< The writer's two numbers, as an array of two.
  CORVEL_DESCRIBED;
};

struct PeerMove {
  std::string subject;
  std::string from_peer;
  std::string to_peer;
  std::pair<uint32_t, uint32_t> pair;
  uint64_t seq = 0;
  Time recorded_at;
  CORVEL_DESCRIBED;
};

struct PeerMovePage {
  std::vector<PeerMove> moves;
  uint64_t next_cursor = 0;  ///< Pass as the next `since`.
  uint64_t oldest_seq = 0;   ///< Above `since` + 1: moves after `since` were trimmed unread.
  uint64_t latest_seq = 0;
  CORVEL_DESCRIBED;
};

/// The moves after `since`, at most `limit` of them, from a log kept oldest first.
PeerMovePage page(std::span<const PeerMove> log, uint64_t since, uint64_t latest_seq,
                  uint64_t limit);

}  // namespace corvel::store
