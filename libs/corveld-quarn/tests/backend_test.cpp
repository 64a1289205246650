#include <gmock/gmock.h>

#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

Result<std::string> sh(std::string script, const RunInput& input = {}) {
  return run("/bin/sh", {"-c", std::move(script), "sh", "one two", ""}, input);
}

TEST(Runner, GivesTheOutputOrNamesTheExitWithTheUntrimmedComplaint) {
  EXPECT_EQ(sh("echo out; echo err >&2").value(), "out\n");
  EXPECT_EQ(sh("true").value(), "");
  EXPECT_EQ(sh(R"(printf '[%s][%s]' "$1" "$2")").value(), "[one two][]");

  EXPECT_EQ(sh("echo partial; printf '  \\n' >&2; exit 1").error().message(),
            "/bin/sh exited exit status: 1:   \n");
  EXPECT_EQ(sh("kill -9 $$").error().message(), "/bin/sh exited signal: 9 (SIGKILL): ");
  EXPECT_EQ(sh("printf 'a\\377' >&2; exit 2").error().message(),
            "/bin/sh exited exit status: 2: a\uFFFD");
  EXPECT_TRUE(quarn_error_in(sh("exit 1").error())->get_if<QuarnError::ToolExited>());

  const auto missing = run("/nonexistent/tool", {});
  EXPECT_THAT(missing.error().message(),
              ::testing::StartsWith("failed to spawn /nonexistent/tool: "));
}

TEST(Runner, AToleratedComplaintIsSuccessAnywhereInTheTextButNotInAnotherCase) {
  const RunInput tolerant{.tolerated = {"gone", "does not exist"}};
  EXPECT_EQ(
      sh("echo out; echo \"cannot open 'x': dataset does not exist here\" >&2; exit 1", tolerant)
          .value(),
      "");
  EXPECT_FALSE(sh("echo 'DOES NOT EXIST' >&2; exit 1", tolerant));
  EXPECT_EQ(sh("echo 'it is gone' >&2; kill -9 $$", tolerant).value(), "");
}

TEST(Runner, FeedsInputAndSetsTheEnvironment) {
  EXPECT_EQ(sh("cat", {.stdin_bytes = "fed\n"}).value(), "fed\n");
  EXPECT_EQ(sh("cat; echo end", {.stdin_bytes = ""}).value(), "end\n");
  EXPECT_EQ(sh("cat; echo end").value(), "end\n");
  EXPECT_EQ(sh("echo $HOME", {.env = {{"HOME", "/a"}, {"HOME", "/b"}}}).value(), "/b\n");
  EXPECT_NE(getenv("HOME"), std::string_view("/b"));
}

TEST(Runner, ABoundedRunLeavesTheChildRunningAtTheLimit) {
  EXPECT_EQ(run_with("/bin/sh", {"-c", "echo quick"}, {}, std::chrono::seconds(10)).value(),
            "quick\n");
  const auto slow = run_with("/bin/sh", {"-c", "sleep 2"}, {}, std::chrono::milliseconds(50));
  ASSERT_TRUE(slow);
  EXPECT_EQ(*slow, std::nullopt);
  EXPECT_GE(children_left_running(), 1u);
}

TEST(Runner, AToolIsStoppedAtWhatItKeepsAndAtItsLimitWithItsOwnError) {
  const struct {
    std::string script;
    std::string_view failure;
  } cases[] = {
      {"exec yes", "/bin/sh printed more than 8388608 bytes and was stopped"},
      {"exec tr '\\0' a < /dev/zero", "/bin/sh printed more than 8388608 bytes and was stopped"},
      {"exec sleep 60", "/bin/sh ran longer than 1 second and was stopped"},
  };
  for (const auto& [script, failure] : cases) {
    const auto ran = sh(script, {.limit = std::chrono::seconds(1)});
    ASSERT_FALSE(ran) << script;
    EXPECT_EQ(ran.error().message(), failure);
  }
}

TEST(ZephrunLink, NamesTheOverlayLinksOnly) {
  for (const char* name : {"zephrun1", "zephrun12", "zephrun00"})
    EXPECT_TRUE(is_zephrun_link(name));
  for (const char* name : {"zephrun", "zephrun0", "zephrunx1", "zephrun1a", "Zephrun1", "zephru"}) {
    EXPECT_FALSE(is_zephrun_link(name)) << name;
  }
}

TEST(ZfsListings, SkipLinesThatDoNotFit) {
  EXPECT_THAT(parse_props("quota\t10\r\nnoval\nquota\t20\ncomment\tkeep  \n"),
              ElementsAre(Pair("comment", "keep  "), Pair("quota", "20")));
  EXPECT_THAT(
      parse_volume_props("z/v\tvolsize\t1\nz/v\trefreservation\t2\nz/w\tx\n"),
      ElementsAre(Pair("z/v", ElementsAre(Pair("refreservation", "2"), Pair("volsize", "1")))));
  EXPECT_THAT(parse_volume_sizes("pool/disk0\t1073741824\npool/disk1\t-\npool/disk2\t+07"),
              ElementsAre(Pair("pool/disk0", 1073741824u), Pair("pool/disk2", 7u)));
  EXPECT_EQ(parse_refreservation_sum("10\n 20 \nnone\n-\n\n"), 30u);
  EXPECT_EQ(parse_refreservation_sum(""), 0u);
  EXPECT_EQ(parse_refreservation_sum("18446744073709551615\n1\n"), UINT64_MAX);
}

TEST(ZfsListings, SnapshotClonesDropTheNoCloneMark) {
  EXPECT_THAT(parse_snapshot_clones("pool/a@s1\t-\n  pool/a@s2 \t pool/b , -,,\nlone\n\tskipped\n"),
              ElementsAre(Pair("pool/a@s1", ElementsAre()),
                          Pair("pool/a@s2", ElementsAre("pool/b")), Pair("lone", ElementsAre())));
  EXPECT_THAT(parse_clones(" a ,, b "), ElementsAre("a", "b"));
}

TEST(ZoneList, KeepsTheLinesWithAUuid) {
  const auto uuids = parse_zone_list(
      "0:global:running:/::ipkg:shared\n"
      "1:z:running:/zones/z:5b1e3a0c-7f2d-4c55-9a7e-0d4f1c2b3a99:bhyve:excl\r\n"
      "-:y:installed:/zones/y\n"
      "-:x:installed:/zones/x:5b1e3a0c-7f2d-4c55-9a7e-0d4f1c2b3a99:bhyve\n");
  EXPECT_EQ(uuids.size(), 2u);
}

}  // namespace
}  // namespace corvel::quarn
