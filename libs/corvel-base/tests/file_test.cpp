#include "corvel-base/file.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace corvel {
namespace {

namespace fs = std::filesystem;

/// A root with a directory `a/b`, a file `a/file`, and links planted inside that lead out of it.
struct Tree {
  TempDir dir = TempDir::create().value();
  Path root = dir.path() / "root";
  Path outside = dir.path() / "outside";
  Descriptor handle;

  Tree() {
    fs::create_directories(root / "a" / "b");
    fs::create_directories(outside);
    write_atomic(root / "a" / "file", "inside").value();
    write_atomic(outside / "file", "outside").value();
    fs::create_directory_symlink(outside, root / "a" / "out");
    fs::create_symlink(outside / "file", root / "a" / "link");
    fs::create_directory_symlink("..", root / "a" / "up");
    handle = open_file(root, O_RDONLY | O_DIRECTORY).value();
  }

  std::vector<std::string> outside_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside)) {
      names.push_back(entry.path().filename());
    }
    return names;
  }
};

TEST(OpenBeneath, WalksDirectoriesAndRefusesEveryWayOut) {
  Tree tree;
  EXPECT_EQ(read_all(open_beneath(tree.handle, "a/./file", O_RDONLY).value().get()).value(),
            "inside");
  EXPECT_TRUE(open_directory_beneath(tree.handle, "a/b").has_value());
  EXPECT_TRUE(open_directory_beneath(tree.handle, "").has_value());

  const struct {
    const char* relative;
    int code;
  } refused[] = {
      {"a/link", ELOOP},         {"a/out/file", ENOTDIR}, {"a/up/a/file", ENOTDIR},
      {"a/../a/file", EXDEV},    {"/etc/passwd", EXDEV},  {"a/missing/file", ENOENT},
      {"a/file/inner", ENOTDIR},
  };
  for (const auto& [relative, code] : refused) {
    const auto opened = open_beneath(tree.handle, relative, O_RDONLY);
    ASSERT_FALSE(opened) << relative;
    EXPECT_TRUE(is_os_error(opened.error(), code)) << relative << ": " << opened.error().message();
  }
  EXPECT_FALSE(open_directory_beneath(tree.handle, "a/out"));
}

TEST(OpenBeneath, CreatesExclusivelyWithItsModeAndNeverThroughALink) {
  Tree tree;
  const mode_t old_umask = ::umask(077);
  const auto created = create_beneath(tree.handle, "a/b/new", 0644);
  ::umask(old_umask);
  ASSERT_TRUE(created);
  EXPECT_EQ(fs::status(tree.root / "a/b/new").permissions(), fs::perms(0644));

  EXPECT_TRUE(is_os_error(create_beneath(tree.handle, "a/b/new", 0600).error(), EEXIST));
  EXPECT_TRUE(is_os_error(create_beneath(tree.handle, "a/link", 0600).error(), EEXIST));
  EXPECT_FALSE(create_beneath(tree.handle, "a/out/new", 0600));
  EXPECT_EQ(read_file(tree.outside / "file").value(), "outside");
  EXPECT_THAT(tree.outside_names(), testing::ElementsAre("file"));
}

TEST(OpenBeneath, MakesDirectoriesButNotThroughALink) {
  Tree tree;
  ASSERT_TRUE(make_directories_beneath(tree.handle, "a/b/c/d"));
  EXPECT_TRUE(fs::is_directory(tree.root / "a/b/c/d"));
  EXPECT_TRUE(make_directories_beneath(tree.handle, "a/b/c/d"));

  EXPECT_TRUE(is_os_error(make_directories_beneath(tree.handle, "a/out/new").error(), ENOTDIR));
  EXPECT_TRUE(is_os_error(make_directories_beneath(tree.handle, "a/../x").error(), EXDEV));
  EXPECT_THAT(tree.outside_names(), testing::ElementsAre("file"));
}

}  // namespace
}  // namespace corvel
