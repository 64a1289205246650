/*
 * Runs file, env file and directory resources against a real file system and checks both the
 * reported changes and what is on disk afterwards. Cases usually plan once to change something and
 * again to see a noop, with edits made by hand in between to cause drift. The first argument of
 * plan selects teardown and the second applies the changes, so a false there must leave the disk
 * alone. The tests write to fixed absolute paths and therefore need a disposable host.
 */
#include <fstream>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {
namespace {

using change::ChangeKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const auto HOST = std::make_shared<RealHost>(corvel::open_host().value());

std::string read(const Path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives 0 when the path cannot be read, which matches no mode expected here. Links are followed,
// and bits above 0777 are masked off.
uint32_t mode_of(const Path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

/// "KIND field" of each change.
std::vector<std::string> changes(const Result<std::vector<ChangeSet>>& sets) {
  // Kinds print as numbers: below, 0 is nothing to do, 1 a creation, 2 an update and 3 a deletion.
  // Only the first change set is read, so there must be one.
  std::vector<std::string> out;
  for (const auto& change : sets.value().at(0).changes)
    out.push_back(fmt::format("{} {}", static_cast<int>(change.kind), change.field));
  return out;
}

TEST(FileResource, WritesThroughMissingFoldersWithExactlyItsMode) {
  ::umask(077);
  // The umask of 077 would cut 0644 down to 0600 on a plain create, so finding 0644 later proves
  // the mode is set explicitly.
  const FileResource file("/opt/pkg/agent/etc/agent.conf", "a=1\n", 0644, HOST);
  EXPECT_THAT(changes(file.plan(false, false, {})), ElementsAre("1 exists"));
  // The dry run reports the same creation as the real one but writes nothing.
  EXPECT_FALSE(std::filesystem::exists(file.path));

  EXPECT_THAT(changes(file.plan(false, true, {})), ElementsAre("1 exists"));
  EXPECT_EQ(read(file.path), "a=1\n");
  EXPECT_EQ(mode_of(file.path), 0644);
  EXPECT_THAT(changes(file.plan(false, true, {})), ElementsAre("0 content"));

  ::chmod(file.path.c_str(), 0600);
  const auto mode = file.plan(false, true, {}).value()[0].changes;
  EXPECT_EQ(mode.at(0).before, "0600");
  EXPECT_EQ(mode.at(0).after, "0644");
  EXPECT_EQ(mode_of(file.path), 0644);

  // Rewriting keeps the existing mode, so the chmod after it is needed to make content and mode
  // drift together.
  std::ofstream(file.path) << "a=2\n";
  ::chmod(file.path.c_str(), 0600);
  EXPECT_THAT(changes(file.plan(false, true, {})), ElementsAre("2 content", "2 mode"));
  EXPECT_EQ(read(file.path), "a=1\n");
  ::umask(022);

  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(file.path.parent_path()))
    names.push_back(entry.path().filename());
  EXPECT_THAT(names, ElementsAre("agent.conf"));
}

TEST(FileResource, ReplacesALinkWithAFileAndPrunesOnlyDeepEmptyFolders) {
  std::filesystem::create_directories("/opt/pkg/web/etc");
  std::ofstream("/opt/pkg/web/target") << "old\n";
  std::filesystem::create_symlink("/opt/pkg/web/target", "/opt/pkg/web/etc/web.conf");
  const FileResource file("/opt/pkg/web/etc/web.conf", "new\n", 0644, HOST);
  EXPECT_THAT(changes(file.plan(false, true, {})), ElementsAre("2 content"));
  EXPECT_FALSE(std::filesystem::is_symlink(file.path));
  // The link itself was replaced; writing through it would have changed this target.
  EXPECT_EQ(read("/opt/pkg/web/target"), "old\n");

  // With this file still there, /opt/pkg/web would not be empty and could not be pruned.
  std::filesystem::remove("/opt/pkg/web/target");
  EXPECT_THAT(changes(file.plan(true, true, {})), ElementsAre("3 exists"));
  EXPECT_FALSE(std::filesystem::exists("/opt/pkg/web"));
  EXPECT_TRUE(std::filesystem::exists("/opt/pkg"));

  // Gone already, it still prunes.
  std::filesystem::create_directories("/opt/pkg/web/etc");
  EXPECT_THAT(changes(file.plan(true, true, {})), ElementsAre("0 absent"));
  EXPECT_FALSE(std::filesystem::exists("/opt/pkg/web"));
}

TEST(EnvFileResource, ConvergesOnlyItsKeysAndTearsThemOut) {
  const Path path = "/etc/corvel/agent.env";
  const auto install =
      EnvFileResource::install(HOST, path, {{"B", "1"}, {"A", "0"}, {"A", "2"}}, 0600);
  EXPECT_THAT(changes(install.plan(false, true, {})), ElementsAre("1 exists"));
  // The later of the two A entries wins, and keys come out sorted rather than in the order given.
  EXPECT_EQ(read(path), "A=2\nB=1\n");
  EXPECT_EQ(mode_of(path), 0600);

  std::ofstream(path) << "# kept\r\nA=2\r\nB=1\r\n";
  // The values already match; only the CRLF line endings differ, and that alone counts as a
  // content update.
  EXPECT_THAT(changes(install.plan(false, true, {})), ElementsAre("2 content"));
  EXPECT_EQ(read(path), "# kept\nA=2\nB=1\n");

  const auto destroy = EnvFileResource::destroy(HOST, path, {"A", "B"});
  EXPECT_THAT(changes(destroy.plan(true, true, {})), ElementsAre("2 content"));
  EXPECT_EQ(read(path), "# kept\n");
  // The comment line keeps the file alive, and with no managed key left there is nothing more to
  // remove.
  EXPECT_THAT(changes(destroy.plan(true, true, {})), ElementsAre("0 content"));

  std::ofstream(path) << "A=1\n\n";
  // Without A only a blank line remains, which strips to nothing, so the file is deleted instead
  // of being left empty.
  EXPECT_THAT(changes(destroy.plan(true, true, {})), ElementsAre("3 exists"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_THAT(changes(destroy.plan(true, true, {})), ElementsAre("0 absent"));
}

TEST(DirectoryResource, OnlyTearsDown) {
  std::filesystem::create_directories("/var/corvel/cache/x");
  const DirectoryResource shallow("/var/corvel/cache", false, HOST);
  EXPECT_EQ(shallow.plan(false, false, {}).error().joined(),
            "directory `/var/corvel/cache` is destroy-only");
  // The folder still holds x, and without the recursive flag the removal fails.
  EXPECT_THAT(shallow.plan(true, true, {}).error().joined(),
              HasSubstr("removing /var/corvel/cache: "));

  const DirectoryResource deep("/var/corvel/cache", true, HOST);
  EXPECT_THAT(changes(deep.plan(true, true, {})), ElementsAre("3 directory"));
  EXPECT_THAT(changes(deep.plan(true, true, {})), ElementsAre("0 absent"));

  std::filesystem::create_directories("/var/corvel/real");
  std::filesystem::create_directory_symlink("/var/corvel/real", "/var/corvel/link");
  // The link is refused although it leads to a real directory, and already in a dry run.
  EXPECT_EQ(
      DirectoryResource("/var/corvel/link", true, HOST).plan(true, false, {}).error().joined(),
      "/var/corvel/link exists but is not a directory");
}

}  // namespace
}  // namespace host_resources::resources
