/*
 * Checks the boot file system code against real directories in a temporary place. Layout builds
 * install media and a boot file system that verify_layout accepts; each case then spoils a fresh
 * Layout in one way and compares the full error text. The second test covers media_stamp,
 * copy_tree and tree_files on the same trees, and its steps build on each other, because each edit
 * to the media stays for the next expectation.
 */
#include "corvel-setupd/service/storage/boot_pool.hpp"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "corvel-base/text.hpp"

namespace corvel::setupd::boot_pool {
namespace {

namespace fs = std::filesystem;

// The same stamp goes into the version files and the directory names, and verify_layout is given
// it as the expected value.
constexpr std::string_view STAMP = "20260629T133041Z";

void put(const Path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  write_atomic(path, text).value();
}

/// Install media, and a boot file system laid out from it as the activation leaves it.
struct Layout {
  // Members are initialised in the order they are declared, so dir must stay ahead of the two
  // paths built from it.
  TempDir dir = TempDir::create().value();
  Path media = dir.path() / "media";
  Path boot = dir.path() / "boot";

  Layout() {
    // The stamp files end in a newline, yet media_stamp is expected to return the bare stamp.
    put(media / "etc/version/boot", std::string(STAMP) + "\n");
    put(media / "platform/etc/version/platform", std::string(STAMP) + "\n");
    put(media / "platform/i86pc/kernel/unix", "kernel");
    put(media / "boot/loader.conf", "headnode=\"true\"\nvesprix=\"true\"\n");
    put(media / "boot/defaults/loader.conf", "x");
    // Only the root is made beforehand: copy_tree creates its target directory itself and fails if
    // it is there already.
    fs::create_directories(boot);
    copy_tree(media / "platform", boot / fmt::format("platform-{}", STAMP)).value();
    copy_tree(media / "boot", boot / fmt::format("boot-{}", STAMP)).value();
    // Replaces the copied loader.conf, so this file differs from the media on purpose. The
    // unspoiled case still passes, which shows that it is judged by its lines and not as a copy.
    put(boot / fmt::format("boot-{}/loader.conf", STAMP), "vesprix=\"true\"\nfstype=\"ufs\"\n");
    // This link ends in a slash and the platform link does not. Both are accepted, although the
    // error text names the target without a slash.
    fs::create_directory_symlink(fmt::format("./boot-{}/", STAMP), boot / "boot");
    fs::create_directory_symlink(fmt::format("./platform-{}", STAMP), boot / "platform");
    put(boot / "etc/version/boot", std::string(STAMP) + "\n");
  }
};

TEST(BootActivation, VerifiesTheLayoutAgainstTheMedia) {
  const struct {
    std::function<void(const Layout&)> spoil;
    std::string_view error;  // with {boot} and {media} for the two roots
  } cases[] = {
      {[](const Layout&) {}, ""},
      {[](const Layout& l) {
         // Both links are broken here, but the message is about boot alone: the first fault found
         // ends the check.
         fs::remove(l.boot / "boot");
         fs::create_directory_symlink(fmt::format("boot-{}", STAMP), l.boot / "boot");
         fs::remove(l.boot / "platform");
       },
       "boot links to boot-20260629T133041Z, not ./boot-20260629T133041Z"},
      {[](const Layout& l) {
         // A missing file gets the same message as a bad copy, with the size of the media's file:
         // "kernel" is 6 bytes.
         fs::remove(l.boot / fmt::format("platform-{}/i86pc/kernel/unix", STAMP));
       },
       "{boot}/platform-20260629T133041Z/i86pc/kernel/unix is not a copy of the install media's "
       "{media}/platform/i86pc/kernel/unix (6 bytes)"},
      {[](const Layout& l) { put(l.boot / fmt::format("boot-{}/extra", STAMP), ""); },
       "{boot}/boot-20260629T133041Z/extra is not on the install media"},
      {[](const Layout& l) { fs::create_symlink("unix", l.media / "platform/i86pc/kernel/link"); },
       "{media}/platform/i86pc/kernel/link is neither a file nor a directory"},
      {[](const Layout& l) { put(l.boot / "etc/version/boot", "other\n"); },
       "the boot file system's stamps are 20260629T133041Z (platform) and other (boot), not "
       "20260629T133041Z"},
      {[](const Layout& l) {
         // The third line is indented, to show that leading blanks do not hide a corvel_installer
         // line.
         put(l.boot / fmt::format("boot-{}/loader.conf", STAMP),
             "vesprix=\"true\"\nfstype=\"ufs\"\n  corvel_installer=1\n");
       },
       "the boot file system's loader.conf must have vesprix=\"true\" and fstype=\"ufs\", and no "
       "headnode=\"true\", corvel_installer or zpools=\"corvel-installer-no-import\" line"},
  };
  for (const auto& c : cases) {
    Layout layout;
    c.spoil(layout);
    const auto verified = verify_layout(layout.media, layout.boot, STAMP);
    std::string expected(c.error);
    // The temporary paths are known only at run time, so the placeholders are filled in here.
    expected = replace_all(replace_all(expected, "{boot}", layout.boot.string()), "{media}",
                           layout.media.string());
    EXPECT_EQ(verified ? "" : verified.error().joined(), expected);
  }
}

TEST(BootActivation, ReadsTheMediaStampAndCopiesAFreshTree) {
  Layout layout;
  EXPECT_EQ(media_stamp(layout.media).value(), STAMP);
  put(layout.media / "platform/etc/version/platform", "20260101T000000Z");
  EXPECT_EQ(media_stamp(layout.media).error().joined(),
            "the install media's boot stamp 20260629T133041Z does not match its platform stamp "
            "20260101T000000Z");
  // A file of blanks counts as empty. The platform stamp still differs from the step before, so
  // the empty file is reported ahead of the mismatch.
  put(layout.media / "etc/version/boot", " \n");
  EXPECT_EQ(media_stamp(layout.media).error().joined(),
            "the install media's etc/version/boot is empty");

  // Layout has already made this directory, so the copy must fail instead of merging into it. The
  // system's own reason after the colon is left unchecked.
  const auto again = copy_tree(layout.media / "boot", layout.boot / fmt::format("boot-{}", STAMP));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().joined().starts_with(
      fmt::format("create {}/boot-{}: ", layout.boot.string(), STAMP)));
  // Paths are relative to the root. The 31 bytes are 16 for the headnode line and 15 for the
  // vesprix line, newlines included.
  EXPECT_EQ(tree_files(layout.media / "boot").value(),
            (std::map<Path, uint64_t>{{"defaults/loader.conf", 1}, {"loader.conf", 31}}));
}

}  // namespace
}  // namespace corvel::setupd::boot_pool
