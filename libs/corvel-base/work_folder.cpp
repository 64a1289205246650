/*
 * Makes a locked temporary folder for one run and deletes it when its `WorkFolder` goes. `create`
 * first sweeps out what ended runs left under the same prefix, then makes its own folder and locks
 * it. The sweep does its best and reports no errors, whereas a failure to create or lock is
 * returned.
 */
#include "corvel-base/work_folder.hpp"

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/environment.hpp"
#include "corvel-base/log.hpp"

namespace corvel {
namespace {

constexpr Logger LOG{"corvel::work_folder"};
constexpr time_t YOUNGEST_ABANDONED = 60;

Path temp_root() {
  return nonempty_env_var("TMPDIR").value_or("/tmp");
}

/// A folder of this kind, of this user, whose run has ended.
bool abandoned(const Path& folder) {
  // `lstat` sees a symbolic link as itself, and `O_NOFOLLOW` below refuses one put there since.
  // The age covers the gap in `create` between making a folder and locking it.
  struct stat status{};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid() || std::time(nullptr) - status.st_mtime < YOUNGEST_ABANDONED) {
    return false;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Closing the descriptor lets the lock go again, before the folder is removed.
  const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return unlocked;
}

void remove_abandoned(const Path& root, std::string_view prefix) {
  std::error_code failed;
  // The overloads with an error code do not throw; an unreadable root just ends the loop.
  for (std::filesystem::directory_iterator it(root, failed), end; !failed && it != end;
       it.increment(failed)) {
    const auto name = it->path().filename().native();
    if (!name.starts_with(prefix) || !abandoned(it->path())) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
    LOG.info("removed {}, which a run that ended left behind", it->path());
  }
}

}  // namespace

Result<WorkFolder> WorkFolder::create(std::string_view prefix, const std::optional<Path>& parent) {
  const auto root = parent.value_or(temp_root());
  remove_abandoned(root, prefix);

  std::string name = (root / fmt::format("{}XXXXXX", prefix)).native();
  // `mkdtemp` replaces the six X's within `name`, which from here on is the real path.
  if (!::mkdtemp(name.data())) return last_os_error().context(fmt::format("creating {}", name));
  auto folder = open_file(name, O_RDONLY | O_DIRECTORY);
  auto lock = folder ? FileLock::acquire(std::move(*folder)) : Result<FileLock>(folder.error());
  if (!lock) {
    ::rmdir(name.c_str());
    return lock.error().context(fmt::format("locking {}", name));
  }
  return WorkFolder(Path(name), std::move(*lock));
}

WorkFolder::~WorkFolder() {
  // A moved-from folder has an empty path and removes nothing. The lock is a member, so it
  // outlasts this body and the removal.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvel
