/*
 * Pins the text forms of block moves and image imports, and the paging of the peer move log. Steps
 * are read from JSON literals and checked down to error wording, while `page` runs on a small
 * hand-made log whose cursors can be followed by eye.
 */
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/storage/dorvablock_image.hpp"
#include "corveld-store/storage/dorvablock_move.hpp"
#include "corveld-store/storage/peer_moves.hpp"

namespace corvel::store {
namespace {

// Upper case and hyphenated on purpose: the snapshot names below must come out in lower case
// without hyphens.
const Uuid MOVE = Uuid::parse("6F1C0B9E-1B2D-4C3E-9F4A-5B6C7D8E9FA0").take();

TEST(MoveSnapshot, NamesCarryTheMoveAndThePass) {
  EXPECT_EQ(snapshot_prefix(Uuid{}), "dbmove-00000000000000000000000000000000-");
  EXPECT_EQ(move_snapshot(MOVE, 0), "dbmove-6f1c0b9e1b2d4c3e9f4a5b6c7d8e9fa0-0");
  // The largest 32-bit unsigned value must print in full, not as a negative number.
  EXPECT_EQ(move_snapshot(MOVE, 4294967295), "dbmove-6f1c0b9e1b2d4c3e9f4a5b6c7d8e9fa0-4294967295");
}

TEST(MoveStep, StepsAreTaggedByTheirName) {
  // The first text leaves `from` out; the second gives it as null and adds an unknown member. Both
  // must read, with `from` empty.
  for (
      const auto* copy :
      {R"({"step":"copy","dataset":"zones/z/disk0","volume":"6f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0",)"
       R"("snapshot":"s","size_bytes":1,"block_size":8192,"stopped":false,"compare":true})",
       R"({"step":"copy","dataset":"zones/z/disk0","volume":"6f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0",)"
       R"("snapshot":"s","from":null,"size_bytes":1,"block_size":8192,"stopped":false,)"
       R"("compare":true,"extra":1})"}) {
    auto step = record::from_json<MoveStep>(copy);
    ASSERT_TRUE(step) << step.error().message();
    ASSERT_TRUE(step->is<MoveStep::Copy>());
    EXPECT_FALSE(step->get_if<MoveStep::Copy>()->from);
  }
  EXPECT_EQ(record::to_json(MoveStep{MoveStep::ReleaseLeftovers{}}),
            R"({"step":"release_leftovers"})");
  // The text has 29 characters and the bad value ends at 28, so the reported column is the closing
  // brace.
  EXPECT_EQ(record::from_json<MoveStep>(R"({"step":"probe","boot":"yes"})").error().message(),
            R"(invalid type: string "yes", expected a boolean at line 1 column 29)");
  EXPECT_NE(record::from_json<MoveStep>(R"({"step":"stop"})")
                .error()
                .message()
                .find("missing field `grace_secs`"),
            std::string::npos);

  auto result = record::from_json<MoveCopyResult>(R"({"guid":9})").take();
  EXPECT_EQ(result, (MoveCopyResult{.guid = 9}));
  EXPECT_NE(record::from_json<MoveCopyResult>("1").error().message().find(
                "expected struct MoveCopyResult"),
            std::string::npos);
}

TEST(ImageStep, StepsAreTaggedByTheirName) {
  auto step = record::from_json<ImageStep>(
      R"({"step":"import","source_url":"https://x/i.zfs","sha256":"ab","guid":3,"size_bytes":4})");
  ASSERT_TRUE(step) << step.error().message();
  EXPECT_EQ(step->get_if<ImageStep::Import>()->guid, 3u);
  EXPECT_NE(record::from_json<ImageStep>(R"({"step":"probe","sha256":"ab"})")
                .error()
                .message()
                .find("missing field `source_url`"),
            std::string::npos);
}

PeerMove move(uint64_t seq) {
  return {.subject = "s", .from_peer = "a", .to_peer = "b", .pair = {1, 2}, .seq = seq};
}

TEST(PeerMoves, PagesFollowTheCursor) {
  const std::vector<PeerMove> log{move(5), move(6), move(7), move(8), move(9)};
  // Three moves from cursor 0 are 5, 6 and 7, so the next cursor is 7. Oldest 5 is above 0 + 1,
  // which tells the reader that 1 to 4 were trimmed.
  auto first = page(log, 0, 9, 3);
  ASSERT_EQ(first.moves.size(), 3u);
  EXPECT_EQ(first.moves.front().seq, 5u);
  EXPECT_EQ(first.next_cursor, 7u);
  EXPECT_EQ(first.oldest_seq, 5u);
  EXPECT_EQ(first.latest_seq, 9u);

  auto rest = page(log, first.next_cursor, 9, 10);
  ASSERT_EQ(rest.moves.size(), 2u);
  EXPECT_EQ(rest.moves.front().seq, 8u);
  EXPECT_EQ(page(log, 9, 9, 10).moves.size(), 0u);

  // A limit of zero must leave the cursor at 6, or the reader would skip moves it was not given.
  auto none = page(log, 6, 9, 0);
  EXPECT_TRUE(none.moves.empty());
  EXPECT_EQ(none.next_cursor, 6u);
  EXPECT_EQ(none.oldest_seq, 5u);

  // With an empty log the oldest is latest + 1, here 5. That exceeds 3 + 1, so the loss of move 4
  // still shows.
  auto empty = page({}, 3, 4, 10);
  EXPECT_EQ(empty.next_cursor, 3u);
  EXPECT_EQ(empty.oldest_seq, 5u);
  EXPECT_EQ(record::to_json(move(1).pair), "[1,2]");
}

}  // namespace
}  // namespace corvel::store
