#include "corvel-base/file.hpp"

#include <cerrno>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/environment.hpp"
#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"

namespace corvel {
namespace {

Result<> write_and_sync(const Descriptor& file, std::string_view bytes) {
  TRY(write_all(file.get(), bytes));
  if (::fsync(file.get()) != 0) return last_os_error();
  return {};
}

/// Makes a new name durable. Not every file system can, and the file is in place regardless.
void sync_parent(const Path& path) {
  const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
  if (auto directory = open_file(parent, O_RDONLY | O_DIRECTORY)) ::fsync(directory->get());
}

Result<> create_and_fill(const Path& path, std::string_view bytes, unsigned mode) {
  const auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_EXCL, mode));
  auto written = write_and_sync(file, bytes);
  if (!written) ::unlink(path.c_str());
  return written;
}

/// False when `operation` does not wait and somebody else holds the lock.
Result<bool> lock(const Descriptor& file, int operation) {
  while (::flock(file.get(), operation) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return last_os_error();
  }
  return true;
}

/// The components of a path that is walked beneath a directory; "." is dropped.
Result<std::vector<std::string>> components_beneath(const Path& relative) {
  if (relative.is_absolute()) return Error::of(OsError{EXDEV});
  std::vector<std::string> components;
  for (const Path& component : relative) {
    if (component.empty() || component == ".") continue;
    if (component == "..") return Error::of(OsError{EXDEV});
    components.push_back(component.native());
  }
  return components;
}

Result<Descriptor> open_at(int dir, const std::string& name, int flags, unsigned mode) {
  while (true) {
    const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return Descriptor(fd);
    if (errno != EINTR) return last_os_error();
  }
}

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY;

/// Walks `components` but the last from `dir`, making each missing directory when `mode` is given.
Result<Descriptor> walk(const Descriptor& dir, std::span<const std::string> components,
                        std::optional<unsigned> mode) {
  Descriptor at = TRY(open_at(dir.get(), ".", DIRECTORY_FLAGS, 0));
  for (const std::string& name : components) {
    if (mode && ::mkdirat(at.get(), name.c_str(), *mode) != 0 && errno != EEXIST) {
      return last_os_error();
    }
    at = TRY(open_at(at.get(), name, DIRECTORY_FLAGS, 0));
  }
  return at;
}

}  // namespace

Result<Descriptor> open_beneath(const Descriptor& dir, const Path& relative, int flags,
                                unsigned mode) {
  const auto components = TRY(components_beneath(relative));
  if (components.empty()) return open_at(dir.get(), ".", flags, mode);
  const auto parent = TRY(walk(dir, std::span(components).first(components.size() - 1), {}));
  return open_at(parent.get(), components.back(), flags, mode);
}

Result<Descriptor> open_directory_beneath(const Descriptor& dir, const Path& relative) {
  return open_beneath(dir, relative, DIRECTORY_FLAGS);
}

Result<Descriptor> create_beneath(const Descriptor& dir, const Path& relative, unsigned mode) {
  auto file = TRY(open_beneath(dir, relative, O_WRONLY | O_CREAT | O_EXCL, mode));
  if (::fchmod(file.get(), mode) != 0) return last_os_error();
  return file;
}

Result<Descriptor> make_directories_beneath(const Descriptor& dir, const Path& relative,
                                            unsigned mode) {
  const auto components = TRY(components_beneath(relative));
  return walk(dir, components, mode);
}

Result<Descriptor> open_file(const Path& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return last_os_error();
  return Descriptor(fd);
}

Result<std::string> read_file(const Path& path, size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const auto file = TRY(open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat status;
  if (::fstat(file.get(), &status) != 0) return last_os_error();
  if (!S_ISREG(status.st_mode)) return fail("it is not a regular file");
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return read_all(file.get(), limit);
}

Result<std::optional<std::string>> read_file_if_exists(const Path& path, size_t limit) {
  auto bytes = read_file(path, limit);
  if (bytes) return std::move(*bytes);
  if (is_os_error(bytes.error(), ENOENT)) return std::nullopt;
  return bytes.error();
}

Result<> write_atomic(const Path& path, std::string_view bytes, unsigned mode) {
  const Path sibling = fmt::format("{}.{}.tmp", path, to_hex(random_bytes(8)));
  TRY(create_and_fill(sibling, bytes, mode));

  if (::rename(sibling.c_str(), path.c_str()) != 0) {
    const Error failure = last_os_error();
    ::unlink(sibling.c_str());
    return failure;
  }
  sync_parent(path);
  return {};
}

Result<> make_directories(const Path& path, unsigned mode) {
  std::error_code ignored;
  if (path.empty() || std::filesystem::is_directory(path, ignored)) return {};
  if (path.has_relative_path() && !path_exists(path.parent_path())) {
    TRY(make_directories(path.parent_path(), mode));
  }
  if (::mkdir(path.c_str(), mode) == 0) return {};

  // Somebody else may have made it meanwhile.
  const Error failure = last_os_error();
  if (std::filesystem::is_directory(path, ignored)) return {};
  return failure;
}

Result<> remove_file(const Path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_os_error();
  return {};
}

bool path_exists(const Path& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

Result<FileLock> FileLock::acquire(const Path& path) {
  return acquire(TRY(open_file(path, O_RDWR | O_CREAT)));
}

Result<FileLock> FileLock::acquire(Descriptor file) {
  TRY(lock(file, LOCK_EX));
  return FileLock(std::move(file));
}

Result<std::optional<FileLock>> FileLock::try_acquire(const Path& path, Duration timeout) {
  auto file = TRY(open_file(path, O_RDWR | O_CREAT));
  const bool locked = TRY(poll_until(system_clock(), {.interval = 10ms, .timeout = timeout},
                                     [&] { return lock(file, LOCK_EX | LOCK_NB); }));
  if (!locked) return std::nullopt;
  return FileLock(std::move(file));
}

Result<TempDir> TempDir::create() {
  std::string name = nonempty_env_var("TMPDIR").value_or("/tmp") + "/corvel-XXXXXX";
  if (!::mkdtemp(name.data())) return last_os_error();
  return TempDir(name);
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvel
