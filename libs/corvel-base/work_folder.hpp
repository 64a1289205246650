// A private folder in which one run downloads and unpacks what it installs.
//
// A run removes its folder when it ends; a run that was killed cannot, so every run first removes
// the folders of its kind whose runs have ended. A run holds a lock on its folder while it lives,
// and a folder is taken for abandoned only once it is unlocked and a minute old, which leaves a
// run that has only just made its folder alone. Nothing is mounted in such a folder: removing an
// abandoned one removes all that it holds.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "corvel-base/file.hpp"

namespace corvel {

class WorkFolder {
 public:
  /// Removes the abandoned folders whose names start with `prefix` in `parent` (by default
  /// TMPDIR, or else /tmp), then makes one for this run there.
  static Result<WorkFolder> create(std::string_view prefix,
                                   const std::optional<Path>& parent = std::nullopt);
  WorkFolder(WorkFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  ~WorkFolder();

  const Path& path() const { return path_; }

 private:
  WorkFolder(Path path, FileLock lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  Path path_;
  FileLock lock_;
};

}  // namespace corvel
