/*
 * Checks small helpers against a measure outside them: the `argon2` command, a known timestamp,
 * the file system and a hand-driven clock. The tests share no fixture and can run in any order.
 * The comparison with the command needs it installed.
 */
#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-crypto/argon2.hpp"
#include "dorva-common/bytes.hpp"
#include "dorva-common/id.hpp"
#include "dorva-common/metrics.hpp"
#include "dorva-common/password.hpp"
#include "dorva-common/sequencer.hpp"
#include "dorva-common/tests/outcome.hpp"

namespace corvel::dorva {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Salt and costs match the `{19456, 2, 1}` hash below, so both strings can be equal. The password
// goes in as input, and trimming drops the final newline.
std::string argon2_tool(const std::string& password, const std::string& variant) {
  const auto run = run_process({
      .argv = {"argon2", "sixteen-byte-slt", variant, "-k", "19456", "-t", "2", "-p", "1", "-e"},
      .input = password,
      .timeout = 60s,
  });
  return std::string(trim(run->out));
}

TEST(Password, AgreesWithTheArgon2Tool) {
  const auto stored = argon2_tool("correct horse", "-id");
  EXPECT_EQ(*crypto::argon2id_hash("correct horse", "sixteen-byte-slt", {19456, 2, 1}), stored);
  EXPECT_TRUE(*verify_password("correct horse", stored));
  EXPECT_FALSE(*verify_password("correct horsf", stored));
  // The variant is read from the stored string, so an Argon2i hash verifies too.
  EXPECT_TRUE(*verify_password("old", argon2_tool("old", "-i")));
}

TEST(Password, IsSaltedAndOfBoundedLength) {
  const auto stored = *hash_password("12345678");
  // Without padding, 16 bytes of salt take 22 base64 characters and 32 bytes of hash take 43.
  EXPECT_THAT(stored, MatchesRegex(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[^$]{22}\$[^$]{43})"));
  EXPECT_TRUE(*verify_password("12345678", stored));
  EXPECT_NE(*hash_password("12345678"), stored);

  EXPECT_EQ(outcome(hash_password("1234567")), "password too short: 7 < 8");
  EXPECT_EQ(outcome(hash_password(std::string(129, 'x'))), "password too long: 129 > 128");
  EXPECT_THAT(outcome(verify_password("x", "plain")), StartsWith("argon2 error: parse: "));
}

TEST(Id, OfVersion7BeginsWithItsMillisecond) {
  const auto id = PhysicalRecordId::new_v7(Time::from_unix(1645557742));
  // 1645557742000 milliseconds is 0x017f22e279b0, the first 48 bits of the id.
  EXPECT_THAT(id.to_string(), MatchesRegex("017f22e2-79b0-7...-[89ab].*"));
}

TEST(NodeIdFile, AFailedWriteLeavesNothingToBlockTheNext) {
  const auto folder = *TempDir::create();
  const auto path = folder.path() / "node-id";
  const StorageNodeId id;

  // A directory in the file's place makes the write fail. Once it is removed, an empty folder
  // proves that no temporary file stayed behind.
  ASSERT_TRUE(make_directories(path));
  EXPECT_FALSE(write_node_id(path, id));
  std::filesystem::remove(path);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  ASSERT_TRUE(write_node_id(path, id));
  EXPECT_EQ(*read_file(path), view_of(id.uuid.bytes));
}

TEST(Sequencer, CountsUpFromTheMicrosecondOfItsFirstUse) {
  const auto first = next_sequencer();
  EXPECT_NEAR(first / 1e6, Time::now().unix_seconds(), 600);
  // Holds as long as nothing else in the process draws a number in between.
  EXPECT_EQ(next_sequencer(), first + 1);
  EXPECT_EQ(format_sequencer(255), "00000000000000ff");
}

TEST(HistTimer, RecordsItsLifetime) {
  ManualClock clock;
  Histogram histogram({1, 1.5, 2});
  {
    // The timer records when it is destroyed, so the block must close before the snapshot. Buckets
    // are cumulative with inclusive bounds: 1.5 counts under 1.5 and 2, not under 1.
    const auto timer = HistTimer::start(histogram, clock);
    clock.sleep(1500ms);
  }
  EXPECT_THAT(histogram.snapshot().buckets, ElementsAre(0, 1, 1));
  EXPECT_EQ(histogram.snapshot().sum, 1.5);
}

}  // namespace
}  // namespace corvel::dorva
