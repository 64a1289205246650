#include "corveladm/release/swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-archive/tar_gz.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/work_folder.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/api_skew.hpp"

namespace corveladm::release {
namespace {

constexpr Logger LOG{"corveladm::self_update"};

// The names in the install folder.
constexpr std::string_view TARGET_NAME = "corveladm";
constexpr std::string_view PREV_NAME = "corveladm.prev";
constexpr std::string_view NEXT_NAME = "corveladm.new";
constexpr std::string_view PARK_NAME = "corveladm.rollback";

Error os_error() {
  return last_os_error();
}

bool present(const Path& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0;
}

/// The same by the install folder's descriptor, under the lock.
bool present(const Descriptor& dir, std::string_view name) {
  struct stat status{};
  return ::fstatat(dir.get(), std::string(name).c_str(), &status, 0) == 0;
}

bool entry_present(const Path& path) {
  struct stat status{};
  return ::lstat(path.c_str(), &status) == 0;
}

/// Through a descriptor of the file itself: a link's target keeps its mode.
Result<> make_executable(const Path& path) {
  const auto file = TRY(open_file(path, O_RDONLY | O_NOFOLLOW));
  if (::fchmod(file.get(), 0755) != 0) return os_error();
  return {};
}

/// The install folder, open for every file call of a swap or a rollback, and locked while this
/// lives. The folder itself is locked, so that no lock file is left for a later run, of another
/// user perhaps, to trip over.
struct InstallFolder {
  Descriptor dir;
  FileLock lock;
};

Result<InstallFolder> lock_install_folder(const Path& install_dir) {
  auto dir = TRY(open_file(install_dir, O_RDONLY | O_DIRECTORY).context("open {}", install_dir));
  auto held = TRY(duplicate(dir).context("lock {}", install_dir));
  auto lock = TRY(FileLock::acquire(std::move(held)).context("lock {}", install_dir));
  return InstallFolder{std::move(dir), std::move(lock)};
}

Result<Path> extract_corveladm(const Path& tarball, const Path& into) {
  {
    // Opened first, so that a missing tarball, or one that is no file, says so rather than what
    // the reader makes of it.
    TRY(open_regular_file(tarball).context("open {}", tarball));
  }
  TRY(archive::extract_tar_gz(tarball, into).context("extracting {}", tarball));
  const Path candidate = into / "corveladm";
  struct stat status{};
  if (::lstat(candidate.c_str(), &status) != 0)
    return fail("tarball did not contain a `corveladm` binary at the top level");
  if (!S_ISREG(status.st_mode))
    return fail("the tarball's top-level `corveladm` is not a regular file");
  TRY(make_executable(candidate));
  return candidate;
}

/// Nothing when the candidate may go in; `Deferred` when the guard holds it back.
Result<std::optional<Outcome>> check_api(const Path& candidate, const Guard& guard) {
  const auto versions = TRY(of_binary(candidate));
  if (!versions) return std::nullopt;

  std::string message;
  const auto served = corveld_serves(*guard.client, versions->admin);
  if (served && *served) return std::nullopt;
  if (served) {
    message = fmt::format(
        "the candidate speaks admin API {}, which the running corveld does not "
        "serve yet",
        versions->admin);
  } else {
    message = fmt::format("could not ask corveld whether it serves admin API {}: {}",
                          versions->admin, served.error().joined());
  }

  if (guard.mode == Guard::Mode::Defer) {
    println("{}; it is installed after corveld is updated", message);
    return Outcome::Deferred;
  }
  if (guard.force) {
    println("warning: {}; swapping it anyway (--force)", message);
    return std::nullopt;
  }
  return fail(
      "{}. Update corveld first (`corveladm update corveld`), then self-update; --force "
      "swaps it anyway",
      message);
}

/// The candidate as `corveladm.new`, executable whatever the umask and on disk, not yet in place.
Result<StagedReplace> stage(const Path& candidate, const Descriptor& dir) {
  const auto source = TRY(open_file(candidate, O_RDONLY | O_NOFOLLOW));
  auto staged = TRY(StagedReplace::prepare(dir, TARGET_NAME, NEXT_NAME, 0755));
  TRY(staged.copy_from(source));
  TRY(staged.sync());
  return staged;
}

Result<> swap_atomically(const Path& candidate, const Path& install_dir, const Descriptor& dir) {
  const Path target = install_dir / TARGET_NAME;
  const Path prev = install_dir / PREV_NAME;
  const Path next = install_dir / NEXT_NAME;

  auto staged = TRY(stage(candidate, dir).context("copying {} -> {}", candidate, next));
  if (!present(dir, TARGET_NAME)) {
    LOG.warn("no existing corveladm at {}; installing fresh", target);
  } else {
    if (present(dir, PREV_NAME))
      TRY(remove_beneath(dir, PREV_NAME).context("removing stale {}", prev));
    // A link, not a rename: the installed build stays under its name until the candidate
    // replaces it in one step.
    TRY(link_beneath(dir, TARGET_NAME, PREV_NAME)
            .context("rename {} -> {} (rollback path)", target, prev));
  }
  TRY(std::move(staged).commit().context("rename {} -> {} (swap-in)", next, target));
  TRY(sync(dir).context("sync {}", install_dir));

  println("corveladm updated at {}", target);
  println("previous binary preserved at {}; `corveladm self-update --rollback` puts it back", prev);
  return {};
}

}  // namespace

Result<> clear_leftovers(const Path& install_dir) {
  const Path next = install_dir / NEXT_NAME;
  if (!entry_present(next)) return {};
  const auto folder = TRY(lock_install_folder(install_dir));
  TRY(remove_beneath(folder.dir, NEXT_NAME).context("removing stale {}", next));
  LOG.info("removed {}, which a run that ended left behind", next);
  return {};
}

Result<Outcome> extract_and_swap(const Path& tarball, const Path& install_dir, const Guard& guard) {
  const auto work = TRY(WorkFolder::create(UPDATE_WORK_FOLDER));
  const auto candidate = TRY(extract_corveladm(tarball, work.path()));
  if (guard.mode != Guard::Mode::Skip) {
    if (const auto held = TRY(check_api(candidate, guard))) return *held;
  }
  const auto folder = TRY(lock_install_folder(install_dir));
  TRY(swap_atomically(candidate, install_dir, folder.dir));
  return Outcome::Swapped;
}

Result<> rollback(const std::optional<Path>& install_dir) {
  const Path dir = install_dir ? *install_dir : TRY(current_install_dir());
  const Path target = dir / TARGET_NAME;
  const Path prev = dir / PREV_NAME;
  const Path park = dir / PARK_NAME;

  // The lock only where there is something to do; then the same question under it.
  if (!present(prev)) return fail("no {} to roll back to", prev);
  const auto folder = TRY(lock_install_folder(dir));
  if (!present(folder.dir, PREV_NAME)) return fail("no {} to roll back to", prev);
  const bool installed = present(folder.dir, TARGET_NAME);
  if (!installed) {
    TRY(rename_beneath(folder.dir, PREV_NAME, TARGET_NAME)
            .context("rename {} -> {}", prev, target));
  } else {
    // The replaced build is parked by a link, so that a program stays under the name while the
    // previous one is renamed over it.
    TRY(link_beneath(folder.dir, TARGET_NAME, PARK_NAME).context("rename {} -> {}", target, park));
    TRY(rename_beneath(folder.dir, PREV_NAME, TARGET_NAME)
            .context("rename {} -> {}", prev, target));
    TRY(rename_beneath(folder.dir, PARK_NAME, PREV_NAME).context("rename {} -> {}", park, prev));
  }
  TRY(sync(folder.dir).context("sync {}", dir));

  println("rolled back {} to the previous build", target);
  if (installed) println("the replaced binary is now {}", prev);
  return {};
}

}  // namespace corveladm::release
