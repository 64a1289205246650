/*
 * Takes file locks under a given directory in two ways: `host_lock` ends up waiting without limit,
 * while `ConfigLock` turns a timeout into an error.
 */
#include "corvel-cli-core/locks.hpp"

#include <cerrno>

#include <fcntl.h>

#include "corvel-base/number.hpp"

namespace corvel::cli {

Result<std::optional<HostLock>> host_lock(std::string_view tool, Ui& ui, const Path& directory) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(directory, ignored)) return std::nullopt;

  const Path path = directory / fmt::format("{}.lock", tool);
  // Opened first only to sort the failures: a refused permission means going on without a lock,
  // anything else is an error.
  if (auto file = open_file(path, O_WRONLY | O_CREAT, 0666); !file) {
    if (is_os_error(file.error(), EACCES) || is_os_error(file.error(), EPERM)) return std::nullopt;
    return file.error().context(fmt::format("open {}", path));
  }

  auto lock = TRY(FileLock::try_acquire(path, 1s).context("lock {}", path));
  // An empty result means the second ran out, not that locking failed; the wait is announced
  // before the call that may block.
  if (lock) return lock;

  ui.info(fmt::format("Waiting for {} lock ({})", tool, path));
  return TRY(FileLock::acquire(path).context("lock {}", path));
}

Result<ConfigLock> ConfigLock::acquire_in(const Path& directory, Duration timeout) {
  const Path path = directory / "config.lock";
  auto lock = TRY(FileLock::try_acquire(path, timeout).context("lock {}", path));
  if (lock) return ConfigLock(std::move(*lock));

  return fail("timed out after {}s waiting for {}; another process holds it",
              plain_decimal(std::chrono::duration<double>(timeout).count()), path);
}

}  // namespace corvel::cli
