// The private folder under TMPDIR in which one self-update downloads and unpacks a build.
//
// A run removes its folder when it ends; a run that was killed cannot, so every run first removes
// the folders of this kind whose runs have ended. A run holds a lock on its folder while it lives,
// and a folder is taken for abandoned only once it is unlocked and a minute old, which leaves a
// run that has only just made its folder alone.
#pragma once

#include <utility>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

class WorkFolder {
 public:
  /// Removes the abandoned folders, then makes one for this run.
  static Result<WorkFolder> create();
  WorkFolder(WorkFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  ~WorkFolder();

  const Path& path() const { return path_; }

 private:
  WorkFolder(Path path, FileLock lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  Path path_;
  FileLock lock_;
};

/// "corveladm-update-": the name with which every such folder starts.
extern const std::string_view WORK_FOLDER_PREFIX;

}  // namespace corveladm::release
