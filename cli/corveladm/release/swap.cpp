#include "corveladm/release/swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-archive/tar_gz.hpp"
#include "corvel-base/log.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/api_skew.hpp"
#include "corveladm/release/work_folder.hpp"

namespace corveladm::release {
namespace {

constexpr Logger LOG{"corveladm::self_update"};

Error os_error() {
  return last_os_error();
}

bool present(const Path& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0;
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

/// The copy is on disk before it is renamed into place.
Result<> copy_synced(const Path& from, const Path& to) {
  const auto source = TRY(open_file(from, O_RDONLY | O_NOFOLLOW));
  const auto target = TRY(open_file(to, O_WRONLY | O_CREAT | O_TRUNC, 0755));
  char buffer[64 * 1024];
  while (const size_t got = TRY(read_some(source.get(), buffer, sizeof buffer))) {
    TRY(write_all(target.get(), {buffer, got}));
  }
  if (::fsync(target.get()) != 0) return os_error();
  return {};
}

Result<> sync_directory(const Path& dir) {
  const auto folder = TRY(open_file(dir, O_RDONLY | O_DIRECTORY));
  if (::fsync(folder.get()) != 0) return os_error();
  return {};
}

Result<> rename_file(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error();
  return {};
}

/// `to` names the same file as `from` afterwards; a stale `to` is replaced.
Result<> link_file(const Path& from, const Path& to) {
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return os_error();
  if (::link(from.c_str(), to.c_str()) != 0) return os_error();
  return {};
}

/// The folder itself is locked, so that no lock file is left for a later run, of another user
/// perhaps, to trip over.
Result<FileLock> install_lock(const Path& install_dir) {
  auto folder = TRY(open_file(install_dir, O_RDONLY | O_DIRECTORY).context("open {}", install_dir));
  return FileLock::acquire(std::move(folder)).context("lock {}", install_dir);
}

Result<Path> extract_corveladm(const Path& tarball, const Path& into) {
  {
    // Opened first, so that a missing tarball says so rather than what the reader makes of it.
    TRY(open_file(tarball, O_RDONLY).context("open {}", tarball));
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

Result<> swap_atomically(const Path& candidate, const Path& install_dir) {
  const Path target = install_dir / "corveladm";
  const Path prev = install_dir / "corveladm.prev";
  const Path next = install_dir / "corveladm.new";

  TRY(copy_synced(candidate, next).context("copying {} -> {}", candidate, next));
  TRY(make_executable(next));
  if (!present(target)) {
    LOG.warn("no existing corveladm at {}; installing fresh", target);
  } else {
    if (present(prev)) TRY(remove_file(prev).context("removing stale {}", prev));
    // A link, not a rename: the installed build stays under its name until the candidate
    // replaces it in one step.
    TRY(link_file(target, prev).context("rename {} -> {} (rollback path)", target, prev));
  }
  TRY(rename_file(next, target).context("rename {} -> {} (swap-in)", next, target));
  TRY(sync_directory(install_dir).context("sync {}", install_dir));

  println("corveladm updated at {}", target);
  println("previous binary preserved at {}; `corveladm self-update --rollback` puts it back", prev);
  return {};
}

}  // namespace

Result<> clear_leftovers(const Path& install_dir) {
  const Path next = install_dir / "corveladm.new";
  if (!entry_present(next)) return {};
  const auto lock = TRY(install_lock(install_dir));
  if (::unlink(next.c_str()) != 0 && errno != ENOENT) {
    return os_error().context(fmt::format("removing stale {}", next));
  }
  LOG.info("removed {}, which a run that ended left behind", next);
  return {};
}

Result<Outcome> extract_and_swap(const Path& tarball, const Path& install_dir, const Guard& guard) {
  const auto work = TRY(WorkFolder::create());
  const auto candidate = TRY(extract_corveladm(tarball, work.path()));
  if (guard.mode != Guard::Mode::Skip) {
    if (const auto held = TRY(check_api(candidate, guard))) return *held;
  }
  const auto lock = TRY(install_lock(install_dir));
  TRY(swap_atomically(candidate, install_dir));
  return Outcome::Swapped;
}

Result<> rollback(const std::optional<Path>& install_dir) {
  const Path dir = install_dir ? *install_dir : TRY(current_install_dir());
  const Path target = dir / "corveladm";
  const Path prev = dir / "corveladm.prev";
  const Path park = dir / "corveladm.rollback";

  // The lock only where there is something to do; then the same question under it.
  if (!present(prev)) return fail("no {} to roll back to", prev);
  const auto lock = TRY(install_lock(dir));
  if (!present(prev)) return fail("no {} to roll back to", prev);
  const bool installed = present(target);
  if (!installed) {
    TRY(rename_file(prev, target).context("rename {} -> {}", prev, target));
  } else {
    // The replaced build is parked by a link, so that a program stays under the name while the
    // previous one is renamed over it.
    TRY(link_file(target, park).context("rename {} -> {}", target, park));
    TRY(rename_file(prev, target).context("rename {} -> {}", prev, target));
    TRY(rename_file(park, prev).context("rename {} -> {}", park, prev));
  }
  TRY(sync_directory(dir).context("sync {}", dir));

  println("rolled back {} to the previous build", target);
  if (installed) println("the replaced binary is now {}", prev);
  return {};
}

}  // namespace corveladm::release
