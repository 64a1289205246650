/*
 * These tests make small tar archives with a Python script, unpack or list them, and check what
 * ends up on disk. The fixture gives each test a fresh temporary folder that holds the archive
 * and, beside it, the "out" folder to unpack into, so an entry that climbed one level out would
 * show up as a sibling of "out". Archives are described by "kind:name:value" strings that `make`
 * hands to the script. Failures are checked by message where several rules could have refused the
 * same archive.
 */
#include "corvel-archive/tar_gz.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corvel-base/process.hpp"

namespace corvel::archive {
namespace {

// Each archive is made by Python's tarfile, which writes what GNU tar refuses to: "..", absolute
// names and links that leave the folder.
constexpr std::string_view MAKE = R"py(
import io, sys, tarfile
path, (mode, _, form) = sys.argv[1], sys.argv[2].partition("/")
with tarfile.open(path, mode, format=tarfile.GNU_FORMAT if form == "gnu" else tarfile.PAX_FORMAT) as tar:
    for spec in sys.argv[3:]:
        kind, name, value = spec.split(":", 2)
        info = tarfile.TarInfo(name)
        if kind == "file":
            data = value.encode()
            info.size, info.mode, info.mtime = len(data), 0o6755, 1000000000
            tar.addfile(info, io.BytesIO(data))
        elif kind == "symlink":
            info.type, info.linkname = tarfile.SYMTYPE, value
            tar.addfile(info)
        elif kind == "hardlink":
            info.type, info.linkname = tarfile.LNKTYPE, value
            tar.addfile(info)
        elif kind == "dir":
            info.type, info.mode = tarfile.DIRTYPE, 0o755
            tar.addfile(info)
        elif kind in ("fifo", "chr"):
            info.type = tarfile.FIFOTYPE if kind == "fifo" else tarfile.CHRTYPE
            info.devmajor, info.devminor = 1, 3
            tar.addfile(info)
        elif kind == "block":
            block = bytearray(512)
            for run in value.split(","):
                at, text = run.split("=", 1)
                block[int(at):int(at) + len(text)] = text.encode()
            tar.fileobj.write(block)
            tar.offset += len(block)
        elif kind == "zeros":
            info.size = int(value)
            tar.addfile(info, io.BytesIO(bytes(info.size)))
)py";

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional stays empty until here, and `out()` and `make()` both dereference it, so this
    // has to come first.
    dir_.emplace(TempDir::create().value());
    std::filesystem::create_directory(out());
  }

  // Each spec is split at its first two colons only, so a value may hold colons itself. The mode
  // goes to tarfile, with an optional "/gnu" that selects GNU headers over pax ones. The path is
  // the same on each call: a second `make` in a test overwrites the first archive, so anything
  // still to be read from the earlier one must be read before.
  Path make(std::vector<std::string> entries, std::string mode = "w:gz") {
    const Path tarball = dir_->path() / "t.tar.gz";
    std::vector<std::string> argv = {"python3", "-c", std::string(MAKE), tarball.string(), mode};
    argv.insert(argv.end(), entries.begin(), entries.end());
    const auto done = run_process({.argv = argv, .timeout = 60s}).value();
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and this method has to
    // return a path.
    EXPECT_TRUE(done.status.success()) << done.err;
    return tarball;
  }

  Path out() const { return dir_->path() / "out"; }

  std::optional<TempDir> dir_;
};

TEST_F(ExtractTest, UnpacksFilesWithoutSpecialBits) {
  // The script gives each file mode 06755, so the 0755 below shows that the set-id bits were
  // dropped while the rest stayed. No entry exists for "sub", so its folder must be made for the
  // file's sake.
  ASSERT_TRUE(extract_tar_gz(make({"file:corveladm:#!/bin/sh", "file:sub/other:x"}), out()));
  struct stat status{};
  ASSERT_EQ(stat((out() / "corveladm").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  EXPECT_EQ(status.st_mtime, 1000000000);
  EXPECT_EQ(read_file(out() / "corveladm").value(), "#!/bin/sh");
  EXPECT_EQ(read_file(out() / "sub/other").value(), "x");
}

TEST_F(ExtractTest, KeepsEveryEntryInsideTheFolder) {
  // A leading slash is dropped, and a parent component skips the entry.
  ASSERT_TRUE(extract_tar_gz(make({"file:/abs:a", "file:../up:b", "file:a/../../up2:c"}), out()));
  EXPECT_EQ(read_file(out() / "abs").value(), "a");
  // "../up" and "a/../../up2" would both land beside "out", in the temporary folder itself, which
  // is where these two lines look.
  EXPECT_FALSE(path_exists(dir_->path() / "up"));
  EXPECT_FALSE(path_exists(dir_->path() / "up2"));
}

TEST_F(ExtractTest, PassesOverAnEntryWithoutAName) {
  // After a GNU header, the reader takes this block for an entry that has no name at all.
  const auto nameless = make({"dir:kept:",
                              "block::19=out,135=0000000,143=00000000000,"
                              "155=00000000000,167=007032,174= 2.."},
                             "w:gz/gnu");
  ASSERT_TRUE(extract_tar_gz(nameless, out()));
  EXPECT_TRUE(std::filesystem::is_directory(out() / "kept"));
  // An entry that unpacking passes over is still listed, here as an empty string. The slash in
  // "kept/" comes from tarfile, which ends folder names with one.
  EXPECT_EQ(list_tar_gz(nameless).value(), (std::vector<std::string>{"kept/", ""}));
}

TEST_F(ExtractTest, RefusesToWriteThroughALinkOutOfTheFolder) {
  // Were the link followed, "out/escape/evil" would be "evil" in the temporary folder.
  const auto result = extract_tar_gz(make({"symlink:escape:..", "file:escape/evil:x"}), out());
  EXPECT_FALSE(result);
  EXPECT_FALSE(path_exists(dir_->path() / "evil"));
}

TEST_F(ExtractTest, RefusesLinksOutAndArchivesPastTheirBounds) {
  const auto outside = dir_->path() / "outside";
  // A real file for the links to aim at: had a write gone through one of them, the content checked
  // at the end would differ.
  ASSERT_TRUE(write_atomic(outside, "keep"));
  const struct {
    std::vector<std::string> entries;
    std::string failure;
  } cases[] = {
      {{"symlink:corveladm:" + outside.native()},
       "the archive's link corveladm points out of the folder"},
      {{"symlink:a/b:../../outside"}, "the archive's link a/b points out of the folder"},
      {{"symlink:a:b/../../x", "file:a:x"}, "the archive's link a points out of the folder"},
      // A link that leads back to its own folder makes the next ".." climb out of it.
      {{"symlink:a:s/..", "symlink:s:."}, "the archive's link a points out of the folder"},
      {{"symlink:s:.", "symlink:a:" + (out() / "s/..").native()},
       "the archive's link a points out of the folder"},
      {{"zeros:big:" + std::to_string(20 << 20)},
       "the archive expands to more than 8388608 bytes, 100 times its size"},
      // Passed over, but inflated all the same to reach what follows.
      {{"zeros:../big:" + std::to_string(20 << 20), "file:a:x"},
       "the archive expands to more than 8388608 bytes, 100 times its size"},
      {{"file:a:x", "file:b:y", "file:c:z"}, "the archive has more than 2 entries"},
      {{"hardlink:up:" + outside.native()}, "does not exist"},
  };
  for (const auto& [entries, failure] : cases) {
    // Naming `.entries` selects the overload that takes `Bounds`, as `ExtractOptions` has no such
    // member. With two entries allowed, only the case with three files meets that bound. The 20
    // MiB of zeros deflate to roughly 20 KiB, and 100 times that is about 2 MB, less than
    // `RATIO_FLOOR`, so the floor of 8388608 bytes is the limit the message names. The cases share
    // one output folder that is not emptied in between.
    const auto result = extract_tar_gz(make(entries), out(), {.entries = 2, .ratio = 100});
    ASSERT_FALSE(result) << failure;
    // A substring is enough, since the message may carry more context around it. The hard link's
    // target does exist at its absolute path, so "does not exist" shows that it was not looked up
    // there.
    EXPECT_THAT(result.error().message(), ::testing::HasSubstr(failure));
  }
  EXPECT_EQ(read_file(outside).value(), "keep");
  EXPECT_FALSE(list_tar_gz(make({"zeros:../big:" + std::to_string(20 << 20)})))
      << "a listing inflates every entry too";
}

TEST_F(ExtractTest, SkipsDevicesAndKeepsHardLinksInside) {
  const auto done = extract_tar_gz(
      make({"fifo:pipe:", "chr:null:", "file:f:x", "hardlink:h:f", "symlink:in:./f"}), out());
  // The message is evaluated only if the assertion fails, so asking a successful result for its
  // error does not happen.
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_FALSE(path_exists(out() / "pipe"));
  EXPECT_FALSE(path_exists(out() / "null"));
  EXPECT_EQ(read_file(out() / "h").value(), "x");
  EXPECT_EQ(read_file(out() / "in").value(), "x");
}

TEST_F(ExtractTest, WritesHeldBackEntriesLastAndKeepsFoldersThatExist) {
  // The folder is there beforehand with mode 0700 while the archive says 0755, so the mode found
  // afterwards tells which of the two won.
  std::filesystem::create_directory(out() / "a");
  ::chmod((out() / "a").c_str(), 0700);
  const auto fine = make({"dir:a:", "file:a/stamp:v2", "file:a/rest:x"});
  ASSERT_TRUE(extract_tar_gz(fine, out(), {.last = {"a/stamp"}, .keep_existing_folders = true}));
  struct stat stamp{}, rest{}, folder{};
  ASSERT_EQ(stat((out() / "a/stamp").c_str(), &stamp), 0);
  ASSERT_EQ(stat((out() / "a/rest").c_str(), &rest), 0);
  ASSERT_EQ(stat((out() / "a").c_str(), &folder), 0);
  EXPECT_EQ(read_file(out() / "a/stamp").value(), "v2");
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // This has to come before the next `make`, which writes over the same file.
  EXPECT_EQ(list_tar_gz(fine).value(), (std::vector<std::string>{"a/", "a/stamp", "a/rest"}));

  // "a/stamp" and "./a/stamp" count as one name once the leading "./" is gone, so both match the
  // held-back entry and the second replaces the first.
  const auto copies = make({"file:a/stamp:v1", "file:./a/stamp:v2", "file:a/rest:y"});
  ASSERT_TRUE(extract_tar_gz(copies, out(), {.last = {"a/stamp"}}));
  EXPECT_EQ(read_file(out() / "a/stamp").value(), "v2") << "the last copy stands";

  // One byte past the limit: 65537 against 65536.
  const auto large = make({"zeros:a/stamp:" + std::to_string(LARGEST_HELD_BACK + 1)});
  const auto refused = extract_tar_gz(large, out(), {.last = {"a/stamp"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the archive's a/stamp is larger than 65536 bytes");
  // A link to an absolute path leaves any folder but the root.
  EXPECT_FALSE(extract_tar_gz(make({"symlink:abs:/etc"}), out()));
}

TEST_F(ExtractTest, JudgesEachEntryBeforeItIsWritten) {
  const auto tarball = make({"file:a/one:1", "file:/b/two:2", "file:a/three:3"});
  std::vector<std::string> seen;
  const auto admit = [&](std::string_view name) -> Result<> {
    // Recording each name before judging it shows both the spelling passed in, with the leading
    // slash kept, and where the unpacking stopped: "a/three" is never seen.
    seen.emplace_back(name);
    if (name.starts_with('/')) return fail("no {}", name);
    return {};
  };
  const auto refused = extract_tar_gz(tarball, out(), {.admit = admit});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "no /b/two");
  EXPECT_EQ(seen, (std::vector<std::string>{"a/one", "/b/two"}));
  // What was admitted before the refusal stays on disk.
  EXPECT_TRUE(path_exists(out() / "a/one"));
  EXPECT_FALSE(path_exists(out() / "b/two"));
  EXPECT_EQ(first_entry_name(tarball).value(), "a/one");
  // `make({})` replaces the archive that the line above has just read. An empty tar is still a
  // valid one, so the result is a success that holds no name.
  EXPECT_EQ(first_entry_name(make({})).value(), std::nullopt);
}

TEST_F(ExtractTest, RefusesWhatIsNotGzip) {
  // Mode "w" writes a plain tar under the name "t.tar.gz", so the content has to be judged, not
  // the extension.
  EXPECT_FALSE(extract_tar_gz(make({"file:corveladm:x"}, "w"), out()));
  const Path text = dir_->path() / "plain";
  ASSERT_TRUE(write_atomic(text, "not an archive"));
  EXPECT_FALSE(extract_tar_gz(text, out()));
  EXPECT_FALSE(extract_tar_gz(dir_->path() / "missing", out()));
}

}  // namespace
}  // namespace corvel::archive
