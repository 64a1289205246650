/*
 * Tests file operations that take a directory descriptor and a relative name, and must stay inside
 * that directory whatever links are planted in it. Most tests build a fresh tree on disk, act
 * through its descriptor, then look at the result by full path, so that the check does not lean on
 * the calls under test. The file outside and the listings are compared at the end: an escape would
 * change the first, a forgotten temporary the second.
 */
#include "corvel-base/file.hpp"

#include <algorithm>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace corvel {
namespace {

namespace fs = std::filesystem;

/// A root with a directory `a/b`, a file `a/file`, and links planted inside that lead out of it.
struct Tree {
  // Declared before the two paths because their initializers call `dir.path()`, and members are
  // initialized in the order of declaration.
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
    // Unlike the other two links this one stays inside: from `a`, `..` is the root, so
    // `a/up/a/file` would name `a/file`. It is there to show that a link is refused even then.
    fs::create_directory_symlink("..", root / "a" / "up");
    handle = open_file(root, O_RDONLY | O_DIRECTORY).value();
  }

  std::vector<std::string> names_in_a() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "a")) {
      names.push_back(entry.path().filename());
    }
    // Directory iteration has no promised order, so the names are sorted before they are compared
    // with a fixed list.
    std::ranges::sort(names);
    return names;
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
  // An empty path stands for the directory of the handle itself.
  EXPECT_TRUE(open_directory_beneath(tree.handle, "").has_value());

  // The code tells where the walk stopped. A link as the last part gives ELOOP, but one in the
  // middle is opened as a directory and gives ENOTDIR, as a plain file there does. A `..` or an
  // absolute path gives EXDEV, even where `a/../a/file` would end up inside.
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
  // With this umask a plain create with 0644 would yield 0600, so finding 0644 below shows that
  // the mode was set regardless of it. The umask belongs to the whole process and is put back
  // before the first assertion that can leave the test.
  const mode_t old_umask = ::umask(077);
  const auto created = create_beneath(tree.handle, "a/b/new", 0644);
  ::umask(old_umask);
  ASSERT_TRUE(created);
  EXPECT_EQ(fs::status(tree.root / "a/b/new").permissions(), fs::perms(0644));

  EXPECT_TRUE(is_os_error(create_beneath(tree.handle, "a/b/new", 0600).error(), EEXIST));
  // The link counts as an existing name although its target is a perfectly good file; following it
  // would have opened the file outside.
  EXPECT_TRUE(is_os_error(create_beneath(tree.handle, "a/link", 0600).error(), EEXIST));
  EXPECT_FALSE(create_beneath(tree.handle, "a/out/new", 0600));
  EXPECT_EQ(read_file(tree.outside / "file").value(), "outside");
  EXPECT_THAT(tree.outside_names(), testing::ElementsAre("file"));
}

TEST(OpenBeneath, MakesDirectoriesButNotThroughALink) {
  Tree tree;
  ASSERT_TRUE(make_directories_beneath(tree.handle, "a/b/c/d"));
  EXPECT_TRUE(fs::is_directory(tree.root / "a/b/c/d"));
  // Directories that are already there are no error, so the call can be repeated.
  EXPECT_TRUE(make_directories_beneath(tree.handle, "a/b/c/d"));

  EXPECT_TRUE(is_os_error(make_directories_beneath(tree.handle, "a/out/new").error(), ENOTDIR));
  EXPECT_TRUE(is_os_error(make_directories_beneath(tree.handle, "a/../x").error(), EXDEV));
  EXPECT_THAT(tree.outside_names(), testing::ElementsAre("file"));
}

TEST(ReplaceBeneath, ReplacesInOneStepWithItsModeAndNeverThroughALink) {
  Tree tree;
  const auto a = open_directory_beneath(tree.handle, "a").value();
  const mode_t old_umask = ::umask(077);
  // A link at the name is replaced, and one that a killed write left at the temporary is removed.
  const auto over_link = replace_beneath(a, "link", "link.tmp", "new", 0644);
  // If the temporary were opened through this link, "again" would land in the file outside, which
  // is compared at the end.
  fs::create_symlink(tree.outside / "file", tree.root / "a" / "file.tmp");
  const auto over_stale = replace_beneath(a, "file", "file.tmp", "again", 0600);
  ::umask(old_umask);
  ASSERT_TRUE(over_link);
  ASSERT_TRUE(over_stale);
  EXPECT_EQ(read_file(tree.root / "a" / "link").value(), "new");
  // symlink_status looks at the entry itself, so a link that was still there would show its own
  // mode and not 0644.
  EXPECT_EQ(fs::symlink_status(tree.root / "a" / "link").permissions(), fs::perms(0644));
  EXPECT_EQ(read_file(tree.root / "a" / "file").value(), "again");

  // A failed rename leaves the name as it was and no temporary; names are of this directory only.
  EXPECT_TRUE(is_os_error(replace_beneath(a, "b", "b.tmp", "x", 0600).error(), EISDIR));
  EXPECT_TRUE(fs::is_directory(tree.root / "a" / "b"));
  // Refused with EINVAL are a slash in the name, a slash in the temporary, and a temporary equal
  // to the name.
  for (const auto& [name, temporary] : {std::pair{"b/x", "x.tmp"}, {"x", "out/x.tmp"}, {"x", "x"}})
    EXPECT_TRUE(is_os_error(replace_beneath(a, name, temporary, "x", 0600).error(), EINVAL))
        << name << " " << temporary;
  // The same five names as at the start: neither `b.tmp` from the failed rename nor `x.tmp` was
  // left behind.
  EXPECT_EQ(tree.names_in_a(), (std::vector<std::string>{"b", "file", "link", "out", "up"}));
  EXPECT_EQ(read_file(tree.outside / "file").value(), "outside");
  EXPECT_THAT(tree.outside_names(), testing::ElementsAre("file"));
}

TEST(StagedReplace, CopiesALargeFileWithItsModeOverALinkThroughItsOwnDescriptor) {
  Tree tree;
  std::string large(3 * (64 << 10) + 17, '\0');
  // The pattern repeats every 251 bytes, which does not divide 64 KiB: a block further on, it is
  // shifted by 65536 % 251 = 25 places. Blocks that were swapped or copied twice would therefore
  // not compare equal. The 17 extra bytes make the end an uneven one.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  write_atomic(tree.dir.path() / "large", large).value();
  const auto source = open_file(tree.dir.path() / "large", O_RDONLY).value();

  const mode_t old_umask = ::umask(077);
  auto staged = [&] {
    // The caller's descriptor of the directory is gone before the commit.
    const auto a = open_directory_beneath(tree.handle, "a").value();
    return StagedReplace::prepare(a, "link", "link.tmp", 0755);
  }();
  ::umask(old_umask);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->copy_from(source));
  ASSERT_TRUE(std::move(*staged).commit());

  const Path replaced = tree.root / "a" / "link";
  EXPECT_EQ(fs::symlink_status(replaced).type(), fs::file_type::regular);
  EXPECT_EQ(fs::status(replaced).permissions(), fs::perms(0755));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of almost 200,000
  // bytes.
  EXPECT_TRUE(read_file(replaced).value() == large);
  EXPECT_EQ(read_file(tree.outside / "file").value(), "outside");
  EXPECT_EQ(tree.names_in_a(), (std::vector<std::string>{"b", "file", "link", "out", "up"}));
}

TEST(StagedReplace, LeavesTheNameAsItWasAndNoTemporaryUnlessCommitted) {
  Tree tree;
  const auto a = open_directory_beneath(tree.handle, "a").value();
  const Path temporary = tree.root / "a" / "file.tmp";
  // What a killed write left, a link here, is removed and not written through.
  fs::create_symlink(tree.outside / "file", temporary);
  {
    // Going out of scope without a commit is what removes the temporary; the inner block exists to
    // bring that about before the check after it.
    auto dropped = StagedReplace::prepare(a, "file", "file.tmp", 0600).value();
    ASSERT_TRUE(dropped.write("dropped"));
    EXPECT_EQ(fs::symlink_status(temporary).type(), fs::file_type::regular);
  }
  // exists on a plain path would follow a link and call a dangling one absent; asking about the
  // entry itself leaves no such doubt.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));

  // Nothing of a failed step is committed afterwards.
  auto failed = StagedReplace::prepare(a, "file", "file.tmp", 0600).value();
  ASSERT_TRUE(failed.write("half"));
  // Reading a directory fails with EISDIR, an easy way to make a copy fail after "half" has been
  // written. The temporary goes at once, and the later commit reports failure instead of putting
  // half a file in place.
  EXPECT_TRUE(is_os_error(failed.copy_from(tree.handle).error(), EISDIR));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
  EXPECT_FALSE(std::move(failed).commit());

  EXPECT_EQ(read_file(tree.root / "a" / "file").value(), "inside");
  EXPECT_EQ(read_file(tree.outside / "file").value(), "outside");
  EXPECT_EQ(tree.names_in_a(), (std::vector<std::string>{"b", "file", "link", "out", "up"}));
}

TEST(RenameAndLinkBeneath, ReplaceAStaleNameAndTakeNamesOfTheDirectoryOnly) {
  Tree tree;
  const auto a = open_directory_beneath(tree.handle, "a").value();
  const Path in_a = tree.root / "a";
  // A stale link at `to` goes, and not what it leads to; a link `from` is linked as itself.
  fs::create_symlink(tree.outside / "file", in_a / "stale");
  ASSERT_TRUE(link_beneath(a, "file", "stale"));
  // Equivalent paths share one device and inode, so `stale` is now a second hard link to `file`
  // and not a copy.
  EXPECT_TRUE(fs::equivalent(in_a / "file", in_a / "stale"));
  EXPECT_EQ(fs::symlink_status(in_a / "stale").type(), fs::file_type::regular);
  ASSERT_TRUE(link_beneath(a, "link", "link.2"));
  EXPECT_EQ(fs::read_symlink(in_a / "link.2"), tree.outside / "file");

  // A rename replaces a link at `to`, and not what it leads to.
  ASSERT_TRUE(rename_beneath(a, "stale", "link.2"));
  EXPECT_TRUE(fs::equivalent(in_a / "file", in_a / "link.2"));
  EXPECT_EQ(fs::symlink_status(in_a / "link.2").type(), fs::file_type::regular);

  // Both calls refuse a slash in either name, an empty name, and a name paired with itself.
  for (const auto& [from, to] :
       {std::pair{"b/x", "x"}, {"x", "out/x"}, {"", "x"}, {"file", "file"}}) {
    EXPECT_TRUE(is_os_error(rename_beneath(a, from, to).error(), EINVAL)) << from << " " << to;
    EXPECT_TRUE(is_os_error(link_beneath(a, from, to).error(), EINVAL)) << from << " " << to;
  }
  EXPECT_TRUE(is_os_error(remove_beneath(a, "out/file").error(), EINVAL));
  ASSERT_TRUE(remove_beneath(a, "link.2"));
  ASSERT_TRUE(remove_beneath(a, "link.2"));  // already gone

  EXPECT_EQ(read_file(in_a / "file").value(), "inside");
  EXPECT_EQ(read_file(tree.outside / "file").value(), "outside");
  EXPECT_THAT(tree.outside_names(), testing::ElementsAre("file"));
  // The rename used up `stale` and `link.2` was removed, so the listing is back to that of a fresh
  // tree.
  EXPECT_EQ(tree.names_in_a(), (std::vector<std::string>{"b", "file", "link", "out", "up"}));
}

TEST(WriteAtomic, KeepsItsExactModeWhenTheUmaskIsIgnored) {
  const auto dir = TempDir::create().value();
  const mode_t old_umask = ::umask(077);
  // 0755 under a umask of 077 leaves 0700; with Umask::Ignored all of 0755 stays.
  const auto narrowed = write_atomic(dir.path() / "narrowed", "x", 0755);
  const auto exact = write_atomic(dir.path() / "exact", "x", 0755, Umask::Ignored);
  ::umask(old_umask);
  ASSERT_TRUE(narrowed && exact);
  EXPECT_EQ(fs::status(dir.path() / "narrowed").permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(dir.path() / "exact").permissions(), fs::perms(0755));
}

}  // namespace
}  // namespace corvel
