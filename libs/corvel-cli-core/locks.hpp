// The two locks between processes of one host. Each lasts as long as the object that is returned,
// and its file is never removed.
#pragma once

#include <optional>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-cli-core/ui.hpp"

namespace corvel::cli {

using HostLock = FileLock;

/// Waits, however long, for <directory>/<tool>.lock, and says so after a second. Gives nothing
/// where the directory is missing or the user may not open the file.
Result<std::optional<HostLock>> host_lock(std::string_view tool, Ui& ui,
                                          const Path& directory = "/var/run");

/// Keeps two processes from refreshing the stored credentials at once.
class ConfigLock {
 public:
  static Result<ConfigLock> acquire_in(const Path& directory, Duration timeout);

 private:
  explicit ConfigLock(FileLock lock) : lock_(std::move(lock)) {}

  FileLock lock_;
};

}  // namespace corvel::cli
