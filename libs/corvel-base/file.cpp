/*
 * Creates, replaces, reads, locks and removes files through POSIX calls, so that a replaced file
 * changes by a single rename. One group of functions starts from an open directory and refuses
 * links on the way; the other takes ordinary paths. `StagedReplace` and `AtomicWrite` follow the
 * same course: create a temporary file beside the target, fill it, fsync it, rename it. The
 * temporary name they store is what their destructors unlink, so it is cleared once the rename
 * succeeds. Siblings left by a killed process are recognised by the form of their names, then
 * judged by age and lock.
 */
#include "corvel-base/file.hpp"

#include <cerrno>
#include <memory>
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

/// The siblings of an atomic write are named "<file>.<16 hex digits>.tmp".
constexpr size_t SIBLING_BYTES = 8;
constexpr std::string_view SIBLING_END = ".tmp";

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/// Makes a new name durable. Not every file system can, and the file is in place regardless.
void sync_parent(const Path& path) {
  const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
  if (auto directory = open_file(parent, O_RDONLY | O_DIRECTORY)) ::fsync(directory->get());
}

/// False when `operation` does not wait and somebody else holds the lock.
Result<bool> lock(const Descriptor& file, int operation) {
  // A signal can interrupt a waiting flock with EINTR, which is no answer about the lock, so the
  // call is repeated. EWOULDBLOCK arises only when `operation` includes LOCK_NB.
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
    // Iterating "a/./b/" gives "a", ".", "b" and a final empty component; the result is "a", "b".
    if (component.empty() || component == ".") continue;
    // Refused even where it would stay inside, as in "a/../b": nothing is resolved by text alone.
    if (component == "..") return Error::of(OsError{EXDEV});
    components.push_back(component.native());
  }
  return components;
}

// O_NOFOLLOW guards only the last component of a path, so `name` must be a single component or
// "."; a link in the middle of a longer path would be followed.
Result<Descriptor> open_at(int dir, const std::string& name, int flags, unsigned mode) {
  while (true) {
    const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return Descriptor(fd);
    if (errno != EINTR) return last_os_error();
  }
}

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY;

/// A name of the directory at hand itself, not a path.
bool is_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos;
}

// Equal names are refused because the callers remove one of the two first: with `from` equal to
// `to`, `link_beneath` would delete the very file it is about to link.
Result<> check_names(std::string_view from, std::string_view to) {
  if (!is_name(from) || !is_name(to) || from == to) return Error::of(OsError{EINVAL});
  return {};
}

/// What a copy reads and writes at a time.
constexpr size_t COPY_CHUNK = 64 << 10;

/// Walks `components` but the last from `dir`, making each missing directory when `mode` is given.
Result<Descriptor> walk(const Descriptor& dir, std::span<const std::string> components,
                        std::optional<unsigned> mode) {
  // Opening "." yields a separate descriptor of the same directory, so the walk can replace `at`
  // while the caller's `dir` stays open.
  Descriptor at = TRY(open_at(dir.get(), ".", DIRECTORY_FLAGS, 0));
  for (const std::string& name : components) {
    // EEXIST does not say what exists. The open that follows decides: O_DIRECTORY and O_NOFOLLOW
    // turn away a file or a link of that name.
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
  // Both "" and "." end up here. Without this case `components.size() - 1` would wrap around
  // below.
  if (components.empty()) return open_at(dir.get(), ".", flags, mode);
  // For "a/b/c" the walk opens "a" and then "b", creating neither, and "c" alone is opened with
  // the caller's flags.
  const auto parent = TRY(walk(dir, std::span(components).first(components.size() - 1), {}));
  return open_at(parent.get(), components.back(), flags, mode);
}

Result<Descriptor> open_directory_beneath(const Descriptor& dir, const Path& relative) {
  return open_beneath(dir, relative, DIRECTORY_FLAGS);
}

Result<Descriptor> create_beneath(const Descriptor& dir, const Path& relative, unsigned mode) {
  auto file = TRY(open_beneath(dir, relative, O_WRONLY | O_CREAT | O_EXCL, mode));
  // The umask has already narrowed the mode given to open: 0644 under a umask of 077 creates 0600,
  // and this widens it to 0644.
  if (::fchmod(file.get(), mode) != 0) return last_os_error();
  return file;
}

Result<> replace_beneath(const Descriptor& dir, std::string_view name, std::string_view temporary,
                         std::string_view bytes, unsigned mode) {
  auto staged = TRY(StagedReplace::prepare(dir, name, temporary, mode));
  TRY(staged.write(bytes));
  return std::move(staged).commit();
}

Result<StagedReplace> StagedReplace::prepare(const Descriptor& dir, std::string_view name,
                                             std::string_view temporary, unsigned mode) {
  // Comes before the removal below, which would otherwise delete the target itself if both names
  // were the same.
  TRY(check_names(temporary, name));
  // `create_beneath` uses O_EXCL, so a leftover of this name would make it fail with EEXIST.
  TRY(remove_beneath(dir, temporary));
  StagedReplace staged(TRY(duplicate(dir)), std::string(name), std::string(temporary));
  staged.file_ = TRY(create_beneath(staged.dir_, staged.temporary_, mode));
  return staged;
}

StagedReplace::~StagedReplace() {
  abandon();
}

// Can run twice, after a failed step and again from the destructor. The exchange empties
// `temporary_`, so the second run unlinks nothing, not even a file that somebody has since created
// under that name.
void StagedReplace::abandon() {
  file_.close();
  if (!temporary_.empty()) ::unlinkat(dir_.get(), std::exchange(temporary_, {}).c_str(), 0);
}

Result<> StagedReplace::or_abandon(Result<> step) {
  if (!step) abandon();
  return step;
}

Result<> StagedReplace::write(std::string_view bytes) {
  // New bytes are not covered by an earlier `sync`, so `commit` has to sync again.
  synced_ = false;
  return or_abandon(write_all(file_.get(), bytes));
}

Result<> StagedReplace::copy_from(const Descriptor& source) {
  synced_ = false;
  // TRY returns from the lambda, not from `copy_from`, so a failed read and a failed write both
  // pass through `or_abandon`.
  return or_abandon([&]() -> Result<> {
    const auto buffer = std::make_unique_for_overwrite<char[]>(COPY_CHUNK);
    // A read of zero bytes is the end of the source. With full reads, 150000 bytes arrive as
    // 65536, 65536 and 18928.
    while (const size_t got = TRY(read_some(source.get(), buffer.get(), COPY_CHUNK))) {
      TRY(write_all(file_.get(), {buffer.get(), got}));
    }
    return {};
  }());
}

Result<> StagedReplace::sync() {
  TRY(or_abandon(corvel::sync(file_)));
  synced_ = true;
  return {};
}

Result<> StagedReplace::commit() && {
  // The bytes must be on disk before the rename; otherwise a crash could leave `name` pointing at
  // an empty or partial file.
  if (!synced_) TRY(sync());
  file_.close();
  TRY(or_abandon(rename_beneath(dir_, temporary_, name_)));
  temporary_.clear();
  // Not every file system can make the new name durable, and the file is in place regardless.
  (void)corvel::sync(dir_);
  return {};
}

Result<> rename_beneath(const Descriptor& dir, std::string_view from, std::string_view to) {
  TRY(check_names(from, to));
  if (::renameat(dir.get(), std::string(from).c_str(), dir.get(), std::string(to).c_str()) != 0)
    return last_os_error();
  return {};
}

Result<> link_beneath(const Descriptor& dir, std::string_view from, std::string_view to) {
  TRY(check_names(from, to));
  // linkat does not replace an existing name but fails with EEXIST. Between the two calls `to`
  // does not exist, unlike in `rename_beneath`, where one file or the other is there throughout.
  TRY(remove_beneath(dir, to));
  // Without AT_SYMLINK_FOLLOW: a link is linked as itself.
  if (::linkat(dir.get(), std::string(from).c_str(), dir.get(), std::string(to).c_str(), 0) != 0)
    return last_os_error();
  return {};
}

Result<> remove_beneath(const Descriptor& dir, std::string_view name) {
  if (!is_name(name)) return Error::of(OsError{EINVAL});
  // Removing a name never follows it.
  if (::unlinkat(dir.get(), std::string(name).c_str(), 0) != 0 && errno != ENOENT)
    return last_os_error();
  return {};
}

Result<> sync(const Descriptor& file) {
  if (::fsync(file.get()) != 0) return last_os_error();
  return {};
}

Result<Descriptor> make_directories_beneath(const Descriptor& dir, const Path& relative,
                                            unsigned mode) {
  const auto components = TRY(components_beneath(relative));
  // Passes every component, the last included, so that one is created too. Directories that
  // already exist keep their mode.
  return walk(dir, components, mode);
}

Result<Descriptor> open_file(const Path& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return last_os_error();
  return Descriptor(fd);
}

namespace {

/// A pipe that this process reads as its standard input, named as /dev/stdin: its writer is there
/// already, so reading it cannot wait for one that never comes.
bool is_standard_input(const struct stat& file) {
  // Device and inode together identify a pipe, so equality means that the opened file is the one
  // behind descriptor 0.
  struct stat input;
  return S_ISFIFO(file.st_mode) && ::fstat(STDIN_FILENO, &input) == 0 &&
         input.st_dev == file.st_dev && input.st_ino == file.st_ino;
}

enum class Pipes { Refused, StandardInput };

// The type is checked by fstat on the open descriptor, not on the path, so the file that was
// checked is the file that is read. O_NONBLOCK is dropped once the check has passed, so that reads
// from the standard input pipe wait for data instead of failing with EAGAIN.
Result<Descriptor> open_for_reading(const Path& path, Pipes pipes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  auto file = TRY(open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat status;
  if (::fstat(file.get(), &status) != 0) return last_os_error();
  if (!S_ISREG(status.st_mode) && !(pipes == Pipes::StandardInput && is_standard_input(status))) {
    return fail("it is not a regular file");
  }
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

}  // namespace

Result<Descriptor> open_regular_file(const Path& path) {
  return open_for_reading(path, Pipes::Refused);
}

Result<std::string> read_file(const Path& path, size_t limit) {
  const auto file = TRY(open_for_reading(path, Pipes::StandardInput));
  return read_all(file.get(), limit);
}

Result<std::optional<std::string>> read_file_if_exists(const Path& path, size_t limit) {
  auto bytes = read_file(path, limit);
  if (bytes) return std::move(*bytes);
  // ENOENT also covers a missing parent directory and a link that leads nowhere. Other failures,
  // such as a denied open, stay errors.
  if (is_os_error(bytes.error(), ENOENT)) return std::nullopt;
  return bytes.error();
}

namespace {

/// The siblings that writes of `path` made: its name, a dot, the hex of the random bytes, ".tmp".
std::vector<Path> siblings_of(const Path& path) {
  // For "a.conf" the prefix is "a.conf.", so "a.conf.0123456789abcdef.tmp" matches, while
  // "a.conf.old.tmp" fails the length check.
  const auto name = path.filename().native() + ".";
  const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
  std::vector<Path> siblings;
  std::error_code ignored;
  // A directory that cannot be read gives an empty iteration, hence no siblings and no error.
  for (const auto& entry : std::filesystem::directory_iterator(parent, ignored)) {
    const std::string other = entry.path().filename().native();
    if (!other.starts_with(name) || !other.ends_with(SIBLING_END)) continue;
    // Prefix and ending may overlap: for "x", the name "x.tmp" makes the length 5 - 2 - 4, which
    // wraps to a huge number. substr cuts that to what is left, "tmp", and its 3 characters fail
    // the check for 16.
    const std::string_view middle = std::string_view(other).substr(
        name.size(), other.size() - name.size() - SIBLING_END.size());
    if (middle.size() == 2 * SIBLING_BYTES && all_bytes(middle, is_lower_hex))
      siblings.push_back(entry.path());
  }
  return siblings;
}

}  // namespace

Result<> write_atomic(const Path& path, std::string_view bytes, unsigned mode, Umask umask) {
  // If the commit fails, the temporary `AtomicWrite` is destroyed here and takes its sibling with
  // it.
  return TRY(AtomicWrite::prepare(path, mode, 0, umask)).commit(bytes);
}

Result<AtomicWrite> AtomicWrite::prepare(const Path& path, unsigned mode, size_t reserve,
                                         Umask umask) {
  // Lies in the same directory as `path`, because rename cannot cross file systems.
  Path sibling = fmt::format("{}.{}{}", path, to_hex(random_bytes(SIBLING_BYTES)), SIBLING_END);
  auto file = TRY(open_file(sibling, O_WRONLY | O_CREAT | O_EXCL, mode));
  if (umask == Umask::Ignored && ::fchmod(file.get(), mode) != 0) {
    // Taken before unlink can overwrite errno. No `AtomicWrite` exists yet, so the sibling is
    // removed by hand.
    auto failed = last_os_error();
    ::unlink(sibling.c_str());
    return failed;
  }
  // Held while the sibling is written: it tells a live write from one that was killed.
  ::flock(file.get(), LOCK_EX | LOCK_NB);
  AtomicWrite write(path, std::move(sibling), std::move(file));
  // The sibling just created matches the pattern too; its fresh modification time spares it.
  remove_abandoned_siblings(path);
  if (reserve > 0) {
    // A file system that cannot set room aside still takes the write; a full one cannot.
    const int code = ::posix_fallocate(write.file_.get(), 0, static_cast<off_t>(reserve));
    if (code != 0 && code != EOPNOTSUPP && code != EINVAL) return Error::of(OsError{code});
  }
  return write;
}

AtomicWrite::~AtomicWrite() {
  if (!sibling_.empty()) ::unlink(sibling_.c_str());
}

Result<> AtomicWrite::commit(std::string_view bytes) && {
  TRY(write_all(file_.get(), bytes));
  // Cuts what was reserved beyond the content: with 4096 bytes reserved and 1000 written, 3096
  // zero bytes would otherwise follow.
  if (::ftruncate(file_.get(), static_cast<off_t>(bytes.size())) != 0) return last_os_error();
  if (::fsync(file_.get()) != 0) return last_os_error();
  file_.close();
  if (::rename(sibling_.c_str(), path_.c_str()) != 0) return last_os_error();
  sibling_.clear();
  sync_parent(path_);
  return {};
}

void remove_stale_siblings(const Path& path) {
  for (const auto& sibling : siblings_of(path)) ::unlink(sibling.c_str());
}

void remove_abandoned_siblings(const Path& path) {
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& sibling : siblings_of(path)) {
    // A write in progress holds its sibling's lock and has touched it of late; a killed one
    // holds no lock, and what it left has aged.
    std::error_code error;
    const auto written = std::filesystem::last_write_time(sibling, error);
    // The age also protects a sibling whose writer has created it but has not reached its flock
    // yet. An error usually means that the file has gone meanwhile.
    if (error || now - written < ABANDONED_AFTER) continue;
    // O_NOFOLLOW and O_NONBLOCK keep a link or a FIFO with a matching name from leading elsewhere
    // or blocking.
    const int fd = ::open(sibling.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Getting the lock shows that no live writer holds it; the unlink happens while it is still
    // held.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(sibling.c_str());
    ::close(fd);
  }
}

Result<Path> through_links(const Path& path) {
  constexpr int MOST_LINKS = 40;  // as the kernel follows
  Path target = path;
  for (int links = 0; links < MOST_LINKS; ++links) {
    std::error_code error;
    // A target that does not exist is no link either, so it is returned, and a write can create
    // it.
    if (!std::filesystem::is_symlink(target, error)) return target;
    const Path next = std::filesystem::read_symlink(target, error);
    if (error) return Error::of(OsError{error.value()});
    // A relative link counts from the directory that holds it: "/etc/a" leading to "b/c" gives
    // "/etc/b/c".
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return Error::of(OsError{ELOOP});
}

Result<> make_directories(const Path& path, unsigned mode) {
  std::error_code ignored;
  if (path.empty() || std::filesystem::is_directory(path, ignored)) return {};
  // Parents come first: for "a/b/c" with only "a" present, "b" is made and then "c". A bare "x"
  // has an empty parent, which the check above accepts at once, and "/" has no relative part,
  // which ends the recursion.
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

// access follows links, so a link that leads nowhere counts as absent.
bool path_exists(const Path& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

Result<FileLock> FileLock::acquire(const Path& path) {
  return acquire(TRY(open_file(path, O_RDWR | O_CREAT)));
}

// flock belongs to the open file, so the lock lasts as long as the descriptor that the `FileLock`
// takes over. The file itself stays in place afterwards.
Result<FileLock> FileLock::acquire(Descriptor file) {
  TRY(lock(file, LOCK_EX));
  return FileLock(std::move(file));
}

Result<std::optional<FileLock>> FileLock::try_acquire(const Path& path, Duration timeout) {
  auto file = TRY(open_file(path, O_RDWR | O_CREAT));
  // LOCK_NB makes an attempt on a held lock return false at once, and the wait is left to the
  // polling.
  const bool locked = TRY(poll_until(system_clock(), {.interval = 10ms, .timeout = timeout},
                                     [&] { return lock(file, LOCK_EX | LOCK_NB); }));
  if (!locked) return std::nullopt;
  return FileLock(std::move(file));
}

Result<TempDir> TempDir::create() {
  // mkdtemp writes the chosen name over the six X's, so it needs this string's own buffer, and it
  // creates the directory with mode 0700.
  std::string name = nonempty_env_var("TMPDIR").value_or("/tmp") + "/corvel-XXXXXX";
  if (!::mkdtemp(name.data())) return last_os_error();
  return TempDir(name);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The path is empty after a move, so only the last owner removes the directory.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvel
