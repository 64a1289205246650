#include "corveld-quarn/lock.hpp"

#include <cerrno>

#include "corveld-quarn/error.hpp"

namespace corvel::quarn {

Path lock_path(const Path& dir, const Uuid& uuid) {
  return dir / fmt::format("vm.{}.config.lockfile", uuid.to_string());
}

Result<ZoneLock> ZoneLock::acquire(const Uuid& uuid, const Path& dir) {
  return acquire_path(lock_path(dir, uuid));
}

Result<ZoneLock> ZoneLock::acquire_path(const Path& path) {
  auto file = FileLock::acquire(path);
  if (!file) return io_error(path, file.error());
  return ZoneLock(std::move(*file), path);
}

Result<ZoneLock> ZoneLock::try_acquire_path(const Path& path) {
  auto file = FileLock::try_acquire(path);
  if (!file) return io_error(path, file.error());
  if (!*file) return io_error(path, Error::of(OsError{EWOULDBLOCK}));
  return ZoneLock(std::move(**file), path);
}

}  // namespace corvel::quarn
