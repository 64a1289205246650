/*
 * Runs the stamping of the database's format version against a real temporary directory laid out
 * like a zone, and the collection of diagnostics against a fake host. Stamping reads the pending
 * marker, writes the version file and only then removes the marker, so a failure on the way leaves
 * the marker for another attempt. The diagnostics must give every section even when its command
 * can't be started.
 */
#include "corveladm/setup/fdb_genesis.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Stamp : ::testing::Test {
  TempDir dir = TempDir::create().take();
  Path zonepath = dir.path() / "zone";
  // The function is given the zone's path on the host, whereas its messages name files as seen
  // inside the zone, under /data.
  Path data = zonepath / "root" / "data";
  Uuid zone = testing::zone_id(7);

  Stamp() { std::filesystem::create_directories(data); }
  void mark(std::string_view text) {
    // A failed ASSERT in a helper returns from the helper only; the test that called it goes on.
    ASSERT_TRUE(write_atomic(data / "fdb-genesis.pending", text));
  }
};

TEST_F(Stamp, ReplacesTheStampWholeAndOnlyThenClearsTheMarker) {
  // Blanks around the marker's number are tolerated, but the stamp is written in its one plain
  // form, "730\n".
  mark(" 730\n");
  ASSERT_TRUE(write_atomic(data / "version", "700\n"));
  ASSERT_TRUE(stamp_fdb_data_version(zonepath, zone));
  EXPECT_EQ(read_file(data / "version").take(), "730\n");
  struct stat status;
  ASSERT_EQ(::stat((data / "version").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data))
    names.push_back(entry.path().filename());
  // The listing shows that the marker is gone and that no temporary file was left behind.
  EXPECT_EQ(names, std::vector<std::string>{"version"});

  // Without the marker there is no authorization to stamp again.
  EXPECT_THAT(stamp_fdb_data_version(zonepath, zone).error().chain(),
              ::testing::ElementsAre(fmt::format("stamp FDB data version in zone {}", zone),
                                     StartsWith("read "), ::testing::_));
}

TEST_F(Stamp, RefusesAMarkerForAnotherFormatAndKeepsIt) {
  // "7300" starts with the expected number, so a comparison of prefixes would accept it; the empty
  // marker shows that existing alone is no authority.
  for (const auto* held : {"7300", ""}) {
    mark(held);
    EXPECT_EQ(stamp_fdb_data_version(zonepath, zone).error().joined(),
              fmt::format("stamp FDB data version in zone {}: refusing to stamp FDB data version: "
                          "/data/fdb-genesis.pending contains \"{}\", expected 730",
                          zone, held));
    EXPECT_TRUE(path_exists(data / "fdb-genesis.pending"));
    EXPECT_FALSE(path_exists(data / "version"));
  }
}

TEST_F(Stamp, NeverWritesThroughALinkInTheZone) {
  mark("730");
  const Path outside = dir.path() / "host-file";
  ASSERT_TRUE(write_atomic(outside, "host"));
  // Writing through this link would change a file outside the zone's tree, so the call has to
  // fail, leaving both the target and the marker as they were.
  std::filesystem::create_symlink(outside, data / "version");
  EXPECT_FALSE(stamp_fdb_data_version(zonepath, zone));
  EXPECT_EQ(read_file(outside).take(), "host");
  EXPECT_TRUE(path_exists(data / "fdb-genesis.pending"));
}

TEST(FdbGenesisDiagnostics, HasFiveSectionsInOrderWhateverRuns) {
  testing::FakeHost host;
  const auto zone = testing::zone_id(7);
  // Only this command can be started, and it finds no process. The others fail, and each failure
  // is reported inside its own section.
  host.answer(fmt::format("zlogin {} /usr/bin/pgrep -fl fdbserver", zone), "", 1, "");
  const auto text = fdb_genesis_diagnostics(host, zone);
  EXPECT_THAT(text, StartsWith("SMF service: unable to collect: cannot start zlogin\n"
                               "fdbserver process:\n"));
  size_t at = 0;
  for (const auto* label :
       {"SMF service", "fdbserver process", "SMF log", "fdbserver log", "FDB recovery trace"}) {
    // Each search starts where the previous label was found, so a label out of order is reported
    // as missing.
    at = text.find(label, at);
    EXPECT_NE(at, std::string::npos) << label;
  }
  EXPECT_EQ(host.ran.size(), 5u);
  // `ls -t` sorts by modification time, newest first, so the trace section concerns the latest
  // files.
  EXPECT_THAT(host.ran.back(), HasSubstr("/bin/bash -c f=$(ls -t /data/state/fdb/log/trace*.xml"));
}

}  // namespace
}  // namespace corveladm::setup
