// The lock of one zone: an exclusive `flock` on /var/run/vm.UUID.config.lockfile, the file that
// the host's own zone tools lock too. Every operation that changes a zone's configuration holds
// it from its first change to its end. The lock lives on the open file: each acquisition opens
// the file anew, so a second one in the same process waits like one from elsewhere, and a holder
// must not take its own zone's lock again. The file is never removed.
#pragma once

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"

namespace corvel::quarn {

inline constexpr std::string_view LOCK_DIRECTORY = "/var/run";

/// `dir`/vm.UUID.config.lockfile, the UUID in lower case with hyphens.
Path lock_path(const Path& dir, const Uuid& uuid);

class ZoneLock {
 public:
  /// Waits as long as another holder keeps the lock. A directory other than /var/run is for
  /// tests, and excludes nobody else on the host.
  static Result<ZoneLock> acquire(const Uuid& uuid, const Path& dir = LOCK_DIRECTORY);
  static Result<ZoneLock> acquire_path(const Path& path);

  /// Fails at once, with the io error of EWOULDBLOCK, when somebody else holds it.
  static Result<ZoneLock> try_acquire_path(const Path& path);

  const Path& path() const { return path_; }

 private:
  ZoneLock(FileLock file, Path path) : file_(std::move(file)), path_(std::move(path)) {}

  FileLock file_;
  Path path_;
};

}  // namespace corvel::quarn
