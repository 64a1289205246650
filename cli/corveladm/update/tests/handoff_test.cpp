/*
 * Tests how a running program replaces itself and starts again with the same arguments. They cover
 * pinning the revision on the new command line, refusing a program path without a folder, and the
 * error from a failed exec.
 */
#include "corveladm/update/handoff.hpp"

#include <gmock/gmock.h>

namespace corveladm::fleet_update {
namespace {

using Words = std::vector<std::string>;

TEST(ProgramHandoff, TheRevisionIsPinnedUnlessNamed) {
  // A revision already given, as two words or with `=`, is kept. Near matches such as
  // `--revisions` do not count, so r7 is appended.
  const struct {
    Words given;
    std::optional<std::string> revision;
    Words run;
  } cases[] = {
      {{"update", "--yes"}, "r7", {"update", "--yes", "--revision", "r7"}},
      {{"update", "--revision", "r6"}, "r7", {"update", "--revision", "r6"}},
      {{"update", "--revision=r6"}, "r7", {"update", "--revision=r6"}},
      {{"update", "--revisions"}, "r7", {"update", "--revisions", "--revision", "r7"}},
      {{"update", "--revision\xff"}, "r7", {"update", "--revision\xff", "--revision", "r7"}},
      {{"update"}, std::nullopt, {"update"}},
  };
  for (const auto& [given, revision, run] : cases) {
    EXPECT_EQ(reexec_arguments(given, revision), run) << given.back();
  }
}

TEST(ProgramHandoff, ARunningProgramWithoutAFolderIsRefused) {
  for (const auto* exe : {"/", "", "corveladm"}) {
    EXPECT_EQ(
        self_update_from(release::Guard::skip(), "https://x/channel.json", exe).error().message(),
        "the running corveladm has no directory")
        << exe;
  }
}

// A successful exec would replace the test process, so the path must not exist.
TEST(ProgramHandoff, AFailedExecComesBack) {
  EXPECT_EQ(reexec_self("/nonexistent/corveladm", std::nullopt).message(),
            "re-run the updated corveladm");
}

}  // namespace
}  // namespace corveladm::fleet_update
