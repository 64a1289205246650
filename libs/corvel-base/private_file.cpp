#include "corvel-base/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"

namespace corvel {
namespace {

constexpr off_t MOST_BYTES = 65536;

Result<> flush(const Descriptor& file) {
  if (::fsync(file.get()) != 0) return last_os_error();
  return {};
}

Result<> flush_parent(const Path& path, std::string_view verb) {
  const Path parent = path.has_parent_path() ? path.parent_path() : ".";
  const auto directory = TRY(open_file(parent, O_RDONLY).context("{} {}", verb, parent));
  return flush(directory).context("{} {}", verb, parent);
}

/// "<file>.<16 hex digits>.part": a name beside the file that nobody else takes.
Path unique_sibling(const Path& path) {
  return Path(path).concat(fmt::format(".{}.part", to_hex(random_bytes(8))));
}

Result<> fill(const Path& sibling, const Path& path, const Secret& content, std::string_view what) {
  const auto file = TRY(open_file(sibling, O_WRONLY | O_CREAT | O_EXCL, OWNER_ONLY)
                            .context("create {} for {}; it must not exist", path, what));
  auto written = write_all(file.get(), content.expose());
  TRY((written ? flush(file) : std::move(written)).context("write {} to {}", what, path));
  // A link never replaces a name that is taken, a dangling symbolic link included.
  if (::link(sibling.c_str(), path.c_str()) != 0)
    return last_os_error().context(fmt::format("create {} for {}; it must not exist", path, what));
  return {};
}

}  // namespace

Result<Secret> read_private(const Path& path, std::string_view what) {
  // Opening a pipe would wait for its writer, were it not for O_NONBLOCK.
  const auto file = TRY(open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK)
                            .context("open {} for {}; a symbolic link is refused", path, what));

  struct stat status;
  if (::fstat(file.get(), &status) != 0)
    return last_os_error().context(fmt::format("read {} for {}", path, what));
  if (!S_ISREG(status.st_mode)) return fail("{} holds {} but is not a regular file", path, what);
  if (status.st_uid != ::geteuid())
    return fail("{} holds {} but belongs to another user; copy it into a file of your own", path,
                what);
  if (status.st_mode & (S_IRWXG | S_IRWXO))
    return fail("{0} holds {1} but others can read it; run `chmod 600 {0}` first", path, what);
  if (status.st_size > MOST_BYTES) return fail("{} is too large to hold {}", path, what);

  return Secret(TRY(read_all(file.get()).context("read {} from {}", what, path)));
}

// The content is complete and on disk before the file takes its name, so no failure leaves a part
// of it under that name for a later run to trip over.
Result<> write_private_file(const Path& path, const Secret& content, std::string_view what) {
  const Path sibling = unique_sibling(path);
  auto filled = fill(sibling, path, content, what);
  auto removed = remove_file(sibling);
  if (filled && removed) return flush_parent(path, "flush");
  if (!filled && removed) return filled;
  if (filled) return std::move(removed).context("remove {}", sibling);
  return std::move(filled).context(
      "{} is left unfinished, and removing it failed ({}): remove it before running again", sibling,
      removed.error());
}

Result<> rewrite_private_file(const Path& path, const Secret& content, const Rewritable& kind) {
  const Path next = Path(path).replace_extension(kind.next_extension);
  TRY(remove_file(next).context("remove {}", next));
  TRY(write_private_file(next, content, kind.what));

  if (::rename(next.c_str(), path.c_str()) != 0)
    return last_os_error().context(fmt::format("replace {}", path));
  return flush_parent(path, kind.flush);
}

}  // namespace corvel
