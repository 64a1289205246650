// The peer-move log: numbering that survives trims, pages after a cursor, and a waiter that wakes
// on another thread's append or answers at its deadline with what it read.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "corveld-store/contract/cluster_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class PeerMoves : public StoreTest {
 protected:
  ClusterStore& cluster() { return store.cluster(); }
  static std::vector<NewPeerMove> moves(size_t count) {
    std::vector<NewPeerMove> made(count);
    for (size_t n = 0; n < count; ++n)
      made[n] = {.subject = "disk-" + std::to_string(n), .pair = {1, 2}};
    return made;
  }
  static std::vector<uint64_t> seqs(const PeerMovePage& page) {
    std::vector<uint64_t> out;
    for (const auto& move : page.moves) out.push_back(move.seq);
    return out;
  }
};

TEST_F(PeerMoves, NumbersSurviveTrimsAndPagesStartAfterTheCursor) {
  EXPECT_EQ(cluster().append_peer_moves(moves(2)).value(), 2U);
  const Time early = clock.now();
  clock.sleep(1s);
  EXPECT_EQ(cluster().append_peer_moves(moves(3)).value(), 5U);
  const PeerMovePage all = cluster().peer_moves_since(0, 100).value();
  EXPECT_EQ(seqs(all), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(all.moves[0].recorded_at, early);
  EXPECT_EQ(all.moves[1].recorded_at, early);
  EXPECT_EQ(all.moves[0].subject, "disk-0");

  const PeerMovePage some = cluster().peer_moves_since(1, 2).value();
  EXPECT_EQ(seqs(some), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(some.next_cursor, 3U);
  EXPECT_EQ(cluster().peer_moves_since(3, 0).value().next_cursor, 3U);

  EXPECT_EQ(cluster().trim_peer_moves(early).value(), 0U);  // a move at `before` stays
  EXPECT_EQ(cluster().trim_peer_moves(early + 1ns).value(), 2U);
  const PeerMovePage trimmed = cluster().peer_moves_since(0, 100).value();
  EXPECT_EQ(trimmed.oldest_seq, 3U);
  EXPECT_EQ(trimmed.latest_seq, 5U);
  cluster().trim_peer_moves(clock.now() + 1s).value();
  const PeerMovePage empty = cluster().peer_moves_since(4, 100).value();
  EXPECT_EQ(empty.moves.size(), 0U);
  EXPECT_EQ(empty.next_cursor, 4U);
  EXPECT_EQ(empty.oldest_seq, 6U);
  EXPECT_EQ(cluster().append_peer_moves({}).value(), 5U);
}

TEST_F(PeerMoves, AWaiterWakesOnAnAppendOrAnswersAtItsDeadline) {
  cluster().append_peer_moves(moves(1)).value();
  EXPECT_EQ(cluster().wait_peer_move(0, 1h).value(), 1U);  // already beyond
  EXPECT_EQ(cluster().wait_peer_move(1, 20ms).value(), 1U);

  std::thread waiter([&] { EXPECT_EQ(cluster().wait_peer_move(1, 1h).value(), 2U); });
  std::thread writer([&] {
    std::this_thread::sleep_for(10ms);
    cluster().append_peer_moves({}).value();  // wakes it, and it waits again
    std::this_thread::sleep_for(10ms);
    cluster().append_peer_moves(moves(1)).value();
  });
  writer.join();
  waiter.join();

  // An empty append wakes a waiter that then runs to its deadline.
  std::thread short_waiter([&] { EXPECT_EQ(cluster().wait_peer_move(2, 50ms).value(), 2U); });
  std::this_thread::sleep_for(10ms);
  cluster().append_peer_moves({}).value();
  short_waiter.join();
}

}  // namespace
}  // namespace corvel::store::mem
