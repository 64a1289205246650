/*
 * Makes a new pool bootable from the install media and then checks the result by reading it back.
 * `make_bootable` drives the other functions: it creates the boot dataset, copies the boot and
 * platform trees into directories named after the media's stamp, adapts loader.conf, installs the
 * boot blocks, links the platform and ends with `verify_layout`. The first failure stops the
 * sequence and nothing is undone. A later run refuses stamped directories that are already there,
 * so leftovers are not mixed with new copies.
 */
#include "corvel-setupd/service/storage/boot_pool.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-setupd/service/storage/host_edits.hpp"
#include "corvel-setupd/service/storage/installed.hpp"
#include "host-resources/resources/bootblocks.hpp"
#include "host-resources/resources/zfs.hpp"

namespace corvel::setupd::boot_pool {
namespace {

namespace fs = std::filesystem;
namespace resources = host_resources::resources;

constexpr std::string_view FSTYPE_UFS = R"(fstype="ufs")";

// For messages only: a path may hold bytes that are not UTF-8, and this form may then no longer
// name the file.
std::string shown(const Path& path) {
  return from_utf8_lossy(path.native());
}

Error os_error(const std::error_code& code) {
  return Error::of(OsError{code.value()});
}

/// A file read whole as UTF-8 text; `what` names it when that fails.
Result<std::string> read_text(const Path& path, std::string what) {
  // A failed read keeps its cause under `what`, while bytes that are not UTF-8 give `what` alone.
  auto text = read_file(path);
  if (!text) return text.error().context(std::move(what));
  if (!is_valid_utf8(*text)) return Error(std::move(what));
  return text;
}

Result<> write_text(const Path& path, std::string_view text) {
  // The inner function lets one context cover both a failed open and a failed write.
  return [&]() -> Result<> {
    auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return write_all(file.get(), text);
  }()
                      .context("write {}", shown(path));
}

Result<> make_link(const Path& link, const std::string& text) {
  // An existing entry at `link` makes symlink fail rather than be replaced. The text is stored
  // unresolved, so a relative target such as `./boot-STAMP` is looked up from the link's own
  // directory, wherever the pool is mounted.
  if (::symlink(text.c_str(), link.c_str()) != 0)
    return last_os_error().context(fmt::format("link {} to {}", shown(link), text));
  return {};
}

bool status_readable(const Path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

/// The two texts compared as paths, component by component: repeated and trailing slashes and
/// inner "." components do not count, a leading "." does.
bool same_path(std::string_view a, std::string_view b) {
  const auto components = [](std::string_view text) {
    std::vector<std::string_view> parts;
    bool first = true;
    if (text.starts_with('/')) parts.emplace_back("/");
    for (std::string_view part : split(text, "/")) {
      if (part.empty()) continue;
      // A "." is kept only as the very first component: `./boot-X/` and `.//boot-X` both give "."
      // and `boot-X`, while plain `boot-X` gives one component and so differs from them.
      if (part == "." && !(first && parts.empty())) continue;
      parts.push_back(part);
      first = false;
    }
    return parts;
  };
  return components(a) == components(b);
}

/// The line rules of a loader.conf that boots the installed system.
bool boots_installed(std::string_view text) {
  std::vector<std::string_view> trimmed;
  for (std::string_view line : lines(text)) trimmed.push_back(trim(line));
  const auto any = [&](auto test) { return std::ranges::any_of(trimmed, test); };
  // Lines are compared whole after trimming, so a setting that is commented out does not count.
  // One forbidden line is enough to fail, even when both required lines are present.
  if (any([](std::string_view line) { return line == R"(headnode="true")"; })) return false;
  if (any([](std::string_view line) {
        return line.starts_with("corvel_installer=") ||
               line == R"(zpools="corvel-installer-no-import")";
      }))
    return false;
  return any([](std::string_view line) { return line == R"(vesprix="true")"; }) &&
         any([](std::string_view line) { return line == FSTYPE_UFS; });
}

Result<> check_links(const Path& boot_root, std::string_view stamp) {
  for (std::string_view name : {"boot", "platform"}) {
    const Path link = boot_root / name;
    std::error_code code;
    const Path text = fs::read_symlink(link, code);
    if (code)
      return os_error(code).context(fmt::format("read the {} link in {}", name, shown(boot_root)));
    const std::string expected = fmt::format("./{}-{}", name, stamp);
    if (!same_path(text.native(), expected))
      return fail("{} links to {}, not {}", name, shown(text), expected);
  }
  return {};
}

Result<> check_copy(const Path& media_dir, const Path& copy_dir, bool boot) {
  auto media = TRY(tree_files(media_dir));
  auto copy = TRY(tree_files(copy_dir));
  // loader.conf is rewritten for the installed system, so its size may rightly differ. The key is
  // relative to the tree's root, so a loader.conf in a subdirectory is still compared.
  if (boot) {
    media.erase("loader.conf");
    copy.erase("loader.conf");
  }
  // A copy is judged by relative path and size, and contents are not read: a 4096-byte file cut to
  // 1024 bytes is caught here. The second loop finds files that the media does not have.
  for (const auto& [relative, size] : media) {
    const auto found = copy.find(relative);
    if (found == copy.end() || found->second != size)
      return fail("{} is not a copy of the install media's {} ({} bytes)",
                  shown(copy_dir / relative), shown(media_dir / relative), size);
  }
  for (const auto& [relative, size] : copy) {
    if (!media.contains(relative))
      return fail("{} is not on the install media", shown(copy_dir / relative));
  }
  return {};
}

Result<> check_stamps(const Path& boot_root, std::string_view stamp) {
  // The platform stamp is read through the `platform` link, so a link that leads nowhere fails
  // here as well.
  const auto platform = read_text(boot_root / "platform/etc/version/platform",
                                  "read the boot file system's platform stamp");
  const auto boot =
      read_text(boot_root / "etc/version/boot", "read the boot file system's boot stamp");
  if (!platform) return platform.error();
  if (!boot) return boot.error();
  if (trim(*platform) != stamp || trim(*boot) != stamp)
    return fail("the boot file system's stamps are {} (platform) and {} (boot), not {}",
                trim(*platform), trim(*boot), stamp);
  return {};
}

/// Adds the file-system line where it is missing, and links the platform.
Result<> finish_activate(const Path& boot_root, std::string_view stamp) {
  const Path conf = boot_root / "boot/loader.conf";
  auto text = TRY(read_text(conf, fmt::format("read {}", shown(conf))));
  // `boot` is a link, so this edits the loader.conf in the stamped copy. The line break matters: a
  // last line `a="b"` without one would otherwise become `a="b"fstype="ufs"`.
  if (text.find(FSTYPE_UFS) == std::string::npos) {
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text += fmt::format("{}\n", FSTYPE_UFS);
    TRY(write_text(conf, text));
  }
  return make_link(boot_root / "platform", fmt::format("./platform-{}", stamp));
}

}  // namespace

// The stamp is trimmed because the files may end in a newline, and it must not be empty because it
// becomes part of directory names: `boot-` would identify no platform.
Result<std::string> media_stamp(const Path& media_root) {
  const auto read = [&](std::string_view relative) -> Result<std::string> {
    const Path path = media_root / relative;
    return std::string(trim(TRY(read_text(path, fmt::format("read {}", shown(path))))));
  };
  const auto boot = TRY(read("etc/version/boot"));
  const auto platform = TRY(read("platform/etc/version/platform"));
  if (boot.empty()) return fail("the install media's etc/version/boot is empty");
  if (boot != platform)
    return fail("the install media's boot stamp {} does not match its platform stamp {}", boot,
                platform);
  return boot;
}

Result<> copy_tree(const Path& source, const Path& destination) {
  // mkdir fails when the directory exists, so the tree is always copied into a fresh one, and the
  // parent must already be there.
  if (::mkdir(destination.c_str(), 0777) != 0)
    return last_os_error().context(fmt::format("create {}", shown(destination)));
  std::error_code code;
  fs::directory_iterator entries(source, code);
  if (code) return os_error(code).context(fmt::format("read {}", shown(source)));
  for (; entries != fs::directory_iterator(); entries.increment(code)) {
    if (code) return os_error(code);
    const Path entry = entries->path();
    // The status of the entry itself, not of a link's target, so a symbolic link in the source
    // ends in the refusal below instead of being followed.
    const auto status = entries->symlink_status(code);
    if (code) return os_error(code);
    const Path target = destination / entry.filename();
    if (fs::is_directory(status)) {
      TRY(copy_tree(entry, target));
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(entry, target, fs::copy_options::overwrite_existing, code);
      if (code)
        return os_error(code).context(fmt::format("copy {} to {}", shown(entry), shown(target)));
    } else {
      return fail("{} is neither a file nor a directory", shown(entry));
    }
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before its
  // own check can run; without this line a half-read directory would pass as copied.
  if (code) return os_error(code);
  return {};
}

// Walks with a list of pending directories instead of recursion. The result holds regular files
// only, by path relative to `root`: a 5-byte `/m/x/y` under `/m` gives `x/y` with 5. An empty
// directory leaves no trace, so `check_copy` does not notice one.
Result<std::map<Path, uint64_t>> tree_files(const Path& root) {
  std::map<Path, uint64_t> files;
  std::vector<Path> pending{root};
  while (!pending.empty()) {
    const Path directory = pending.back();
    pending.pop_back();
    std::error_code code;
    fs::directory_iterator entries(directory, code);
    if (code) return os_error(code).context(fmt::format("read {}", shown(directory)));
    for (; entries != fs::directory_iterator(); entries.increment(code)) {
      if (code) return os_error(code);
      const auto status = entries->symlink_status(code);
      if (code) return os_error(code);
      const Path entry = entries->path();
      if (fs::is_directory(status)) {
        pending.push_back(entry);
      } else if (fs::is_regular_file(status)) {
        const auto size = entries->file_size(code);
        if (code) return os_error(code);
        files.emplace(entry.lexically_relative(root), size);
      } else {
        return fail("{} is neither a file nor a directory", shown(entry));
      }
    }
    if (code) return os_error(code).context(fmt::format("read {}", shown(directory)));
  }
  return files;
}

Result<> verify_layout(const Path& media_root, const Path& boot_root, std::string_view stamp) {
  // The links come first because the stamps and loader.conf are then read through them, and their
  // errors would say less about a wrong link.
  TRY(check_links(boot_root, stamp));
  TRY(check_copy(media_root / "platform", boot_root / fmt::format("platform-{}", stamp), false));
  TRY(check_copy(media_root / "boot", boot_root / fmt::format("boot-{}", stamp), true));
  TRY(check_stamps(boot_root, stamp));
  const auto conf =
      TRY(read_text(boot_root / "boot/loader.conf", "read the boot file system's loader.conf"));
  if (!boots_installed(conf))
    return fail(
        "the boot file system's loader.conf must have vesprix=\"true\" and {}, and no "
        "headnode=\"true\", corvel_installer or {} line",
        FSTYPE_UFS, R"(zpools="corvel-installer-no-import")");
  return {};
}

Result<std::vector<std::string>> make_bootable(const std::shared_ptr<const RealHost>& host,
                                               const ZpoolSpec& pool, const Path& media_root,
                                               const Path& mount_root) {
  // The notes reach the caller only on success; an error on the way drops those gathered so far.
  std::vector<std::string> notes;
  // For a pool `zones` and a mount root `/`, the dataset is `zones/boot` and its directory
  // `/zones/boot`.
  const std::string boot_fs = fmt::format("{}/boot", pool.name);
  const Path boot_root = mount_root / boot_fs;

  // ZFS fixes encryption when a dataset is created, and a child would otherwise inherit it from
  // its parent, so it is turned off here and not later.
  TRY(resources::DatasetResource({.name = boot_fs, .properties = {{"encryption", "off"}}}, host)
          .make_present());
  TRY(resources::PoolPropertyResource(pool.name, "bootfs", boot_fs,
                                      fmt::format("{}:bootfs", pool.name), host)
          .make_present());
  notes.push_back(fmt::format("{} created and set as {}'s bootfs.", boot_fs, pool.name));

  std::error_code code;
  // The copies below go to this path, so it must be a directory before they start. An error while
  // looking counts as not mounted.
  if (!fs::is_directory(boot_root, code))
    return fail("{} is not mounted at {}", boot_fs, shown(boot_root));

  const std::string stamp = TRY(media_stamp(media_root));
  const Path stamped_boot = boot_root / fmt::format("boot-{}", stamp);
  const Path stamped_platform = boot_root / fmt::format("platform-{}", stamp);
  // Both names are tested before the first copy, so a leftover of either one stops the run with
  // nothing copied.
  for (const Path& fresh : {stamped_boot, stamped_platform}) {
    if (status_readable(fresh)) return fail("{} is already there", shown(fresh));
  }

  TRY(copy_tree(media_root / "boot", stamped_boot));
  const Path copied_conf = stamped_boot / "loader.conf";
  const auto media_conf = TRY(read_text(copied_conf, fmt::format("read {}", shown(copied_conf))));
  // The copy is edited, not the media. The error still names the media's file, since that is where
  // the unsuitable text came from.
  const auto rewritten = TRY(
      storage::loader_conf_for_vesprix(media_conf).context("the install media's boot/loader.conf"));
  TRY(write_text(copied_conf, rewritten));
  TRY(copy_tree(media_root / "platform", stamped_platform));
  notes.push_back(fmt::format("Platform {} and its loader copied from the install media to /{}.",
                              stamp, boot_fs));

  // The link is made once the directory it names is complete, and the boot blocks step below
  // reaches the loader through it.
  TRY(make_link(boot_root / "boot", fmt::format("./boot-{}", stamp)));
  const Path version = boot_root / "etc/version";
  TRY(make_directories(version).context("create {}", shown(version)));
  TRY(write_text(version / "boot", fmt::format("{}\n", stamp)));

  // zpool shows "-" for a property without a value. The boot partition is made when the pool is
  // created, so it cannot be added at this point.
  if (TRY(host->pool_property(pool.name, "bootsize")) == "-")
    return fail(
        "{} has no boot partition (bootsize is unset): it was not made with zpool create -B",
        pool.name);
  std::vector<std::string> disks;
  // The disks of the vdevs are flattened into one list, so two mirrors of a, b and c, d give a, b,
  // c, d, and each member gets the loader.
  for (const auto& vdev : pool.vdevs)
    disks.insert(disks.end(), vdev.devices.begin(), vdev.devices.end());
  const Path boot_dir = boot_root / "boot";
  // The resource takes the path as text, so a path that is not UTF-8 is refused rather than
  // altered.
  if (!is_valid_utf8(boot_dir.native())) return fail("{} is not UTF-8", shown(boot_dir));
  TRY(resources::BootblocksResource(pool.name, boot_dir.native(), disks, host).make_present());
  notes.push_back(fmt::format("Boot loader installed and found on every member of {}: {}.",
                              pool.name, join(disks, ", ")));

  // The platform link comes after the boot blocks, and `verify_layout` needs it, so these two
  // steps cannot change places.
  TRY(finish_activate(boot_root, stamp));
  TRY(verify_layout(media_root, boot_root, stamp));
  // Read back from the pool, so the last note rests on what the pool reports and not on the
  // earlier request to set it.
  const auto bootfs = TRY(host->pool_property(pool.name, "bootfs"));
  if (bootfs != boot_fs) return fail("{}'s bootfs is {}, not {}", pool.name, bootfs, boot_fs);
  notes.push_back(fmt::format("{} boots platform {} from /{}.", pool.name, stamp, boot_fs));
  return notes;
}

}  // namespace corvel::setupd::boot_pool
