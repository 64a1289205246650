/*
 * Checks the small owner-only file that hands a root credential to the operator: its exact text,
 * its mode, how it is parsed, and how its endpoint is changed later. Each test gets its own
 * temporary directory with the file path inside it. Writing, reading and repointing all use the
 * same key=value lines, so a change to the format affects all three.
 */
#include "corveladm/setup/handoff.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace corveladm::setup {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Handoff : ::testing::Test {
  // Declared before `path`, which is built from it; members are initialised in the order they are
  // declared.
  TempDir dir = TempDir::create().take();
  Path path = dir.path() / "corvel-root-password";

  void write(std::string_view text) { ASSERT_TRUE(write_atomic(path, text, OWNER_ONLY)); }
  std::string text() { return read_file(path).take(); }
};

TEST_F(Handoff, IsFiveOwnerOnlyLinesThatReadBackAndLeaveNothingBeside) {
  // The second round writes over an existing file, which must give the same text and mode. The
  // password contains "=" and ends in a space, so it reads back whole only if the line is split at
  // its first "=" and the value is not trimmed.
  for (int round = 0; round < 2; ++round)
    ASSERT_TRUE(write_root_password_handoff(path, CORVELD_HANDOFF_LABEL, "https://10.0.0.5",
                                            Secret("s3cr=t ")));
  EXPECT_EQ(text(),
            "# corveld bootstrap root credential\n"
            "# Volatile Vesprix GZ handoff: move to approved secret storage, then remove.\n"
            "endpoint=https://10.0.0.5\n"
            "username=root\n"
            "password=s3cr=t \n");
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask also takes in the setuid, setgid and sticky bits, so none of these may be set either.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  // A temporary file left behind by either round would show up as a second name.
  EXPECT_THAT(names, ElementsAre("corvel-root-password"));

  const auto credential = read_root_password_handoff(path).take();
  EXPECT_EQ(credential.username, "root");
  EXPECT_EQ(credential.password.expose(), "s3cr=t ");
}

TEST_F(Handoff, ReadsCrlfAndRefusesAnEmptyOrMissingValue) {
  const auto crlf = parse_root_password_handoff("# x\r\nusername=root\r\npassword=p\r\n").take();
  EXPECT_EQ(crlf.password.expose(), "p");

  // The first password line decides, so an empty one is an error even when a later line has a
  // value. A commented-out key does not count, and "usernames" must not be taken for "username".
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"username=root\npassword=\npassword=late\n", "root-credential handoff has no password"},
      {"# username=root\npassword=p\n", "root-credential handoff has no username"},
      {"usernames=root\npassword=p", "root-credential handoff has no username"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_root_password_handoff(c.text).error().message(), c.error) << c.text;
  EXPECT_THAT(read_root_password_handoff(dir.path() / "absent").error().message(),
              HasSubstr("read "));
}

TEST_F(Handoff, RepointingKeepsThePasswordAndWritesOnlyAChange) {
  ASSERT_TRUE(write_root_password_handoff(path, "corveld", "https://a", Secret("pw")));
  // An equal modification time afterwards shows that repointing to the same endpoint does not
  // rewrite the file.
  const auto before = std::filesystem::last_write_time(path);
  EXPECT_EQ(repoint_root_password_handoff(path, "https://a").take(), Repointed::Unchanged);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);

  EXPECT_EQ(repoint_root_password_handoff(path, "https://b").take(), Repointed::Changed);
  EXPECT_EQ(handoff_field(text(), "endpoint"), "https://b");
  EXPECT_EQ(read_root_password_handoff(path).take().password.expose(), "pw");
}

TEST_F(Handoff, RepointingRefusesAnotherUsersFileAndLeavesIt) {
  // The endpoint does differ here, so it is the username alone that stops the rewrite.
  const std::string_view other = "endpoint=https://a\nusername=admin\npassword=pw\n";
  write(other);
  EXPECT_EQ(repoint_root_password_handoff(path, "https://b").error().message(),
            "root-credential handoff names admin, not root");
  EXPECT_EQ(text(), other);
}

TEST_F(Handoff, NeverWritesThroughALinkAtTheTemporaryName) {
  // Somebody plants a link where the temporary file goes; the target must stay untouched.
  const Path victim = dir.path() / "victim";
  ASSERT_TRUE(write_atomic(victim, "keep"));
  // The name contains this process's own pid, which puts the link exactly where the writer creates
  // its temporary file.
  const Path temporary = dir.path() / fmt::format(".corvel-root-password.{}.tmp", ::getpid());
  std::filesystem::create_symlink(victim, temporary);
  // The write must still succeed, with the link neither followed nor treated as a reason to fail.
  ASSERT_TRUE(write_root_password_handoff(path, "corveld", "https://a", Secret("pw")));
  EXPECT_EQ(read_file(victim).take(), "keep");
  EXPECT_EQ(handoff_field(text(), "password"), "pw");
}

}  // namespace
}  // namespace corveladm::setup
