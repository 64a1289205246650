// Whole files, written so that no reader ever sees half of one and no secret is ever readable by
// others. A failure is the bare `OsError`; the caller says which file and why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel {

using Path = std::filesystem::path;

inline constexpr unsigned OWNER_ONLY = 0600;
inline constexpr unsigned OWNER_ONLY_DIRECTORY = 0700;
inline constexpr unsigned WORLD_READABLE = 0644;

/// `open(2)`, never inherited by a child process.
Result<Descriptor> open_file(const Path& path, int flags, unsigned mode = OWNER_ONLY);

/// Opens a regular file for reading, and refuses anything else (a FIFO, a device, a directory)
/// with "it is not a regular file" before it could block or read for ever.
Result<Descriptor> open_regular_file(const Path& path);

/// Refuses what is not a regular file (a FIFO, a device, a directory) before it could block or
/// read for ever, and a file larger than `limit`. The one pipe it reads is the process's own
/// standard input, named as /dev/stdin.
Result<std::string> read_file(const Path& path, size_t limit = LARGEST_INPUT);

/// Gives nothing when there is no such file.
Result<std::optional<std::string>> read_file_if_exists(const Path& path,
                                                       size_t limit = LARGEST_INPUT);

/// Whether the umask narrows the mode of a file that a write creates. `Ignored` is for a file whose
/// mode others depend on: a program that others run, a file that a service of another user reads.
enum class Umask { Applies, Ignored };

/// Replaces `path` in one step, through a uniquely named sibling that has `mode` from birth and is
/// on disk before the rename. A failure leaves the old file and no sibling. A link at `path` is
/// replaced, never written through.
Result<> write_atomic(const Path& path, std::string_view bytes, unsigned mode = WORLD_READABLE,
                      Umask umask = Umask::Applies);

/// `write_atomic` in two steps, for a change that must not be made unless it can be saved:
/// `prepare` creates the sibling and sets aside room for `reserve` bytes, so that a read-only
/// folder or a full disk shows before anything else is done; `commit` fills it and puts it in
/// place. Dropped uncommitted, it leaves the old file and no sibling.
class AtomicWrite {
 public:
  static Result<AtomicWrite> prepare(const Path& path, unsigned mode, size_t reserve = 0,
                                     Umask umask = Umask::Applies);
  AtomicWrite(AtomicWrite&& other) noexcept
      : path_(std::move(other.path_)),
        sibling_(std::exchange(other.sibling_, {})),
        file_(std::move(other.file_)) {}
  AtomicWrite& operator=(AtomicWrite&&) = delete;
  ~AtomicWrite();

  Result<> commit(std::string_view bytes) &&;

 private:
  AtomicWrite(Path path, Path sibling, Descriptor file)
      : path_(std::move(path)), sibling_(std::move(sibling)), file_(std::move(file)) {}

  Path path_;
  Path sibling_;  ///< Empty once renamed, or moved from.
  Descriptor file_;
};

/// Removes the siblings that writes of `path` left when they were killed. Only for a file whose
/// writers all hold one lock, and under it: a sibling is then never one that is being written.
void remove_stale_siblings(const Path& path);

/// Removes the siblings of `path` that no write holds and that nothing has written to for
/// `ABANDONED_AFTER`, without any lock of the caller's. Every `AtomicWrite::prepare` does it, so a
/// killed write leaves its sibling only until the next write of the same file.
void remove_abandoned_siblings(const Path& path);
inline constexpr std::chrono::seconds ABANDONED_AFTER{60};

/// Where a write of `path` must go to replace what it names: the end of its chain of symbolic
/// links, or `path` itself.
Result<Path> through_links(const Path& path);

/// Creates the directory and its missing parents, each with `mode`.
Result<> make_directories(const Path& path, unsigned mode = 0777);

/// Succeeds when the file is already gone.
Result<> remove_file(const Path& path);

bool path_exists(const Path& path);

/// Opens `relative` beneath the open directory `dir`, one component at a time, and follows neither
/// a symbolic link nor "..": a tree that somebody else controls cannot lead the walk outside `dir`.
/// Directories on the way are opened `O_DIRECTORY | O_NOFOLLOW`, the last component with `flags`
/// and `O_NOFOLLOW`. A link anywhere on the way fails with `ELOOP` (or `ENOTDIR`, or `EEXIST` under
/// `O_CREAT | O_EXCL`); an absolute path or a ".." with `EXDEV`. An empty `relative` opens `dir`
/// itself again, with `flags`.
Result<Descriptor> open_beneath(const Descriptor& dir, const Path& relative, int flags,
                                unsigned mode = OWNER_ONLY);

/// The directory `relative` beneath `dir`, opened for `openat` and its kin.
Result<Descriptor> open_directory_beneath(const Descriptor& dir, const Path& relative);

/// A new file beneath `dir`, write-only; fails with `EEXIST` when anything, a link included, has
/// the name already. It has `mode` from birth, whatever the umask.
Result<Descriptor> create_beneath(const Descriptor& dir, const Path& relative, unsigned mode);

/// Replaces the file `name` of the open directory `dir` in one step and never through a link: the
/// sibling `temporary` is created beneath `dir` with exactly `mode`, written and on disk before it
/// is renamed over `name`. A `temporary` that a killed write left, even a link, is removed first;
/// the caller picks a name that no other writer of `name` uses at the same time, as the holder of
/// a lock over the directory may. A failure leaves `name` as it was and no `temporary`.
Result<> replace_beneath(const Descriptor& dir, std::string_view name, std::string_view temporary,
                         std::string_view bytes, unsigned mode);

/// `replace_beneath` in steps, for a file too large to hold in memory, or one that must go in place
/// only after another step. `prepare` checks the names and creates `temporary` as
/// `replace_beneath` does; `write` and `copy_from` add to it; `sync` puts it on disk at once, where
/// another step must wait for that; `commit` syncs what `sync` has not, renames it over `name`, and
/// makes the new name durable where the file system can. A failed step removes `temporary` at
/// once, and every step after it fails; dropped uncommitted, it removes `temporary` as well. `name`
/// is as it was until the commit. It holds its own descriptor of `dir`.
class StagedReplace {
 public:
  static Result<StagedReplace> prepare(const Descriptor& dir, std::string_view name,
                                       std::string_view temporary, unsigned mode);
  StagedReplace(StagedReplace&& other) noexcept
      : dir_(std::move(other.dir_)),
        name_(std::move(other.name_)),
        temporary_(std::exchange(other.temporary_, {})),
        file_(std::move(other.file_)),
        synced_(other.synced_) {}
  StagedReplace& operator=(StagedReplace&&) = delete;
  ~StagedReplace();

  Result<> write(std::string_view bytes);
  /// Adds all that is left to read of `source`.
  Result<> copy_from(const Descriptor& source);
  Result<> sync();
  Result<> commit() &&;

 private:
  StagedReplace(Descriptor dir, std::string name, std::string temporary)
      : dir_(std::move(dir)), name_(std::move(name)), temporary_(std::move(temporary)) {}

  /// Closes the file, so that every later step fails on it.
  Result<> or_abandon(Result<> step);
  void abandon();

  Descriptor dir_;
  std::string name_;
  std::string temporary_;  ///< Empty once renamed, or moved from.
  Descriptor file_;
  bool synced_ = false;
};

// The calls below take names of the open directory `dir` itself, never paths: an empty name, one
// with a "/", or two names of one call that are the same fail with `EINVAL`. None of them syncs;
// `sync(dir)` makes what they did durable.

/// Renames `from` over `to` in one step.
Result<> rename_beneath(const Descriptor& dir, std::string_view from, std::string_view to);

/// Afterwards `to` names the same file as `from`; a link `from` is linked as itself, not what it
/// leads to. A stale `to` is removed first and never followed, so a caller that another writer of
/// `dir` could race holds a lock over it.
Result<> link_beneath(const Descriptor& dir, std::string_view from, std::string_view to);

/// Removes `name`, never what a link of that name leads to. Succeeds when it is already gone.
Result<> remove_beneath(const Descriptor& dir, std::string_view name);

/// `fsync(2)`: the bytes of the file are on disk, or, of a directory, what was renamed, linked and
/// removed in it.
Result<> sync(const Descriptor& file);

/// Creates the directory `relative` and its missing parents beneath `dir`, each with `mode` less
/// the umask, by the same walk as `open_beneath`, and opens it.
Result<Descriptor> make_directories_beneath(const Descriptor& dir, const Path& relative,
                                            unsigned mode = 0777);

/// An exclusive `flock`, held until the object goes.
class FileLock {
 public:
  /// Waits for the lock as long as it takes. Creates the file, owner-only, if need be.
  static Result<FileLock> acquire(const Path& path);
  /// The same on a file that the caller opened, as it needs.
  static Result<FileLock> acquire(Descriptor file);

  /// Gives nothing when somebody else still holds the lock after `timeout`.
  static Result<std::optional<FileLock>> try_acquire(const Path& path, Duration timeout = {});

  int fd() const { return file_.get(); }

 private:
  explicit FileLock(Descriptor file) : file_(std::move(file)) {}

  Descriptor file_;
};

/// A new private directory that is removed, with all it holds, when the object goes.
class TempDir {
 public:
  static Result<TempDir> create();
  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ~TempDir();

  const Path& path() const { return path_; }

 private:
  explicit TempDir(Path path) : path_(std::move(path)) {}

  Path path_;
};

}  // namespace corvel

template <>
struct fmt::formatter<corvel::Path> : fmt::formatter<fmt::string_view> {
  auto format(const corvel::Path& path, fmt::format_context& context) const {
    return fmt::formatter<fmt::string_view>::format(path.native(), context);
  }
};
