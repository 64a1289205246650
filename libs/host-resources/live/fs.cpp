/*
 * Inspects and changes files and directories on the host through POSIX calls, std::filesystem and
 * the corvel file helpers. Failures come back as results whose text names the path, except in the
 * plain existence test, where a failed stat reads as absent. Several methods treat a missing
 * target as a normal answer, while recursive removal reports it as an error.
 */
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/file.hpp"
#include "corvel-base/unicode.hpp"
#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {
namespace {

using corvel::fail;

// Call this straight after the failing system call, since the cause is picked up here and not
// passed in.
corvel::Error os_error(std::string phrase) {
  return corvel::last_os_error().context(std::move(phrase));
}

}  // namespace

// The live file system.

bool RealHost::file_exists(const Path& path) const {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> RealHost::file_read(const Path& path) const {
  auto text = TRY(corvel::read_file(path).context("reading {}", path));
  TRY(corvel::check_utf8(text).context("reading {}", path));
  return text;
}

Result<uint32_t> RealHost::file_mode(const Path& path) const {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return os_error(fmt::format("stat {}", path));
  // Drops the file type and the setuid, setgid and sticky bits, so 0100644 comes back as 0644.
  return info.st_mode & 0777;
}

Result<> RealHost::file_write(const Path& path, std::string_view bytes, uint32_t mode) const {
  const auto parent = path.parent_path();
  // A bare name such as "a.txt" has an empty parent and "/" is its own parent; both are refused
  // before anything is created.
  if (parent.empty() || path == parent) return fail("{} has no parent directory", path);
  TRY(corvel::make_directories(parent).context("mkdir {}", parent));
  return corvel::write_atomic(path, bytes, mode, corvel::Umask::Ignored)
      .context("writing {}", path);
}

Result<> RealHost::file_remove(const Path& path) const {
  // A file already gone counts as removed, so repeating the call succeeds.
  if (!file_exists(path)) return {};
  if (::unlink(path.c_str()) != 0) return os_error(fmt::format("removing {}", path));
  return {};
}

Result<bool> RealHost::dir_exists(const Path& path) const {
  struct stat info;
  // lstat does not follow a final link, so a link to a directory ends in the "not a directory"
  // error below.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return os_error(fmt::format("stat {}", path));
  }
  if (!S_ISDIR(info.st_mode)) return fail("{} exists but is not a directory", path);
  return true;
}

Result<> RealHost::dir_remove(const Path& path, bool recursive) const {
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return os_error(fmt::format("removing {}", path));
    return {};
  }
  std::error_code error;
  // remove_all reports no error for a missing path, so this check turns absence into ENOENT. A
  // link or plain file gets the same answer and is left alone.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
    return corvel::Error::of(corvel::OsError{ENOENT})
        .context(fmt::format("recursively removing {}", path));
  std::filesystem::remove_all(path, error);
  if (error)
    return corvel::Error::of(corvel::OsError{error.value()})
        .context(fmt::format("recursively removing {}", path));
  return {};
}

Result<bool> RealHost::dir_remove_if_empty(const Path& path) const {
  if (::rmdir(path.c_str()) == 0) return true;
  // POSIX lets rmdir report a directory with entries as either EEXIST or ENOTEMPTY, so both mean
  // "not removed", as a missing directory does.
  if (errno == ENOENT || errno == EEXIST || errno == ENOTEMPTY) return false;
  return os_error(fmt::format("rmdir {}", path));
}

}  // namespace host_resources::resources
