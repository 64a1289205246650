#include "corvel-archive/tar_gz.hpp"

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "corvel-archive/libarchive.hpp"

namespace corvel::archive {
namespace {

struct ReaderDeleter {
  void operator()(struct archive* a) const { libarchive().read_free(a); }
};
struct WriterDeleter {
  void operator()(struct archive* a) const { libarchive().write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { libarchive().entry_free(e); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;
using HeldEntry = std::unique_ptr<archive_entry, EntryDeleter>;

constexpr int EXTRACT_FLAGS = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                              ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

Error archive_error(struct archive* a) {
  const char* text = libarchive().error_string(a);
  return Error(text ? text : "unknown archive error");
}

bool has_parent_component(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

/// The entry's name as the archive spells it; an entry may have none.
std::string_view pathname_of(archive_entry* entry) {
  const char* name = libarchive().entry_pathname(entry);
  return name ? name : "";
}

std::string_view without_root(std::string_view name) {
  while (name.starts_with('/') || name.starts_with("./")) {
    name.remove_prefix(name.starts_with('/') ? 1 : 2);
  }
  return name;
}

/// Whether a link at `name` to `target` resolves to somewhere inside the folder `into`: an
/// absolute target must lie under it, and a relative one may not climb above it on the way.
bool stays_inside(const Path& into, std::string_view name, std::string_view target) {
  if (target.starts_with('/')) {
    const auto normal = Path(target).lexically_normal();
    const auto [end, _] = std::ranges::mismatch(into, normal);
    return end == into.end() || (into == "/");
  }
  long depth = static_cast<long>(std::count(name.begin(), name.end(), '/'));
  size_t start = 0;
  while (start <= target.size()) {
    const size_t end = std::min(target.find('/', start), target.size());
    const auto part = target.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

/// Whether the link at `path`, once every link is in place, still resolves inside `into`. The
/// names of a link's target may be links themselves, and one that leads to a shallower folder
/// than its name ("s" to ".") carries a later ".." out of the folder: so only the filesystem can
/// tell. A loop leads nowhere.
bool resolves_inside(const Path& into, const Path& path) {
  std::error_code unresolved;
  const auto resolved = std::filesystem::weakly_canonical(path, unresolved);
  if (unresolved) return true;
  const auto [end, _] = std::ranges::mismatch(into, resolved);
  return end == into.end();
}

bool is_special(archive_entry* entry) {
  const auto type = libarchive().entry_filetype(entry);
  return type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK;
}

bool is_folder(const Path& path) {
  struct stat status{};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// An archive open for reading, with the budget of its bounds.
struct Opened {
  Descriptor file;
  Reader reader;
  uint64_t budget = 0;
  Error too_large{""};
};

Result<Opened> open_archive(const Path& tarball, const Bounds& bounds) {
  if (const auto& loaded = load_libarchive(); !loaded) return loaded.error();
  auto file = TRY(open_regular_file(tarball));
  const auto& la = libarchive();
  Reader reader(la.read_new());
  la.read_support_filter_gzip(reader.get());
  la.read_support_format_tar(reader.get());
  if (la.read_open_fd(reader.get(), file.get(), 64 * 1024) != ARCHIVE_OK) {
    return archive_error(reader.get());
  }
  if (la.filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return Error("not gzip-compressed data");
  }

  struct stat status{};
  const bool unsized = ::fstat(file.get(), &status) != 0;
  const auto packed = static_cast<uint64_t>(status.st_size);
  const uint64_t scaled =
      unsized || packed == 0 ? 0 : packed * std::min<uint64_t>(bounds.ratio, UINT64_MAX / packed);
  const uint64_t most = std::min(bounds.bytes, std::max(RATIO_FLOOR, scaled));
  auto too_large =
      fail("the archive expands to more than {} bytes{}", most,
           most < bounds.bytes ? fmt::format(", {} times its size", bounds.ratio) : "");
  return Opened{std::move(file), std::move(reader), most, std::move(too_large)};
}

/// The next entry, or null at the end; counted against the bound of entries.
Result<archive_entry*> next_entry(struct archive* reader, size_t& entries, const Bounds& bounds) {
  archive_entry* entry = nullptr;
  const int status = libarchive().read_next_header(reader, &entry);
  if (status == ARCHIVE_EOF) return nullptr;
  if (status < ARCHIVE_WARN) return archive_error(reader);
  if (++entries > bounds.entries) {
    return fail("the archive has more than {} entries", bounds.entries);
  }
  return entry;
}

/// The size that an entry's header gives, which must fit in what is left of the budget.
Result<uint64_t> charge(const Opened& archive, archive_entry* entry) {
  const auto size = static_cast<uint64_t>(std::max<la_int64_t>(libarchive().entry_size(entry), 0));
  if (size > archive.budget) return archive.too_large;
  return size;
}

/// Hands on an entry's data, of which no more than `budget` bytes may come, and takes what came
/// from it.
template <class Sink>
Result<> copy_data(Opened& archive, const Sink& sink) {
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = libarchive().read_data_block(archive.reader.get(), &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return archive_error(archive.reader.get());
    if (size > archive.budget) return archive.too_large;
    archive.budget -= size;
    TRY(sink(static_cast<const char*>(block), size, offset));
  }
}

class Writer {
 public:
  Writer() : writer_(libarchive().write_disk_new()) {
    libarchive().write_disk_set_options(writer_.get(), EXTRACT_FLAGS);
  }

  Result<> header(archive_entry* entry) {
    if (libarchive().write_header(writer_.get(), entry) < ARCHIVE_WARN) return failure();
    return {};
  }
  Result<> data(const char* block, size_t size, int64_t offset) {
    if (libarchive().write_data_block(writer_.get(), block, size, offset) < ARCHIVE_WARN) {
      return failure();
    }
    return {};
  }
  Result<> finish_entry() {
    if (libarchive().write_finish_entry(writer_.get()) < ARCHIVE_WARN) return failure();
    return {};
  }
  Result<> close() {
    if (libarchive().write_close(writer_.get()) != ARCHIVE_OK) return failure();
    return {};
  }

 private:
  Error failure() const { return archive_error(writer_.get()); }

  std::unique_ptr<struct archive, WriterDeleter> writer_;
};

struct Held {
  std::string name;
  HeldEntry entry;
  std::string data;
};

}  // namespace

Result<> extract_tar_gz(const Path& tarball, const Path& folder, const Bounds& bounds) {
  return extract_tar_gz(tarball, folder, ExtractOptions{.bounds = bounds});
}

Result<> extract_tar_gz(const Path& tarball, const Path& folder, const ExtractOptions& options) {
  // The writer is handed whole paths, and follows no link that it finds on the way: so the folder's
  // own path must hold none.
  std::error_code failed;
  const Path into = std::filesystem::canonical(folder, failed);
  if (failed) return Error::of(OsError{failed.value()});
  auto archive = TRY(open_archive(tarball, options.bounds));
  const auto& la = libarchive();
  Writer writer;
  std::vector<Held> held;
  // What may be a symbolic link once all is written: links, and hard links, which may join one.
  std::vector<std::string> links;
  size_t entries = 0;

  while (archive_entry* entry = TRY(next_entry(archive.reader.get(), entries, options.bounds))) {
    if (options.admit) TRY(options.admit(pathname_of(entry)));
    // A copy: setting the entry's path below frees what the reader gave.
    const std::string name(without_root(pathname_of(entry)));
    // The reader inflates the data of an entry passed over too, to reach the next one.
    const auto size = TRY(charge(archive, entry));
    if (name.empty() || has_parent_component(name) || is_special(entry)) {
      archive.budget -= size;
      continue;
    }
    if (const char* link = la.entry_symlink(entry); link && !stays_inside(into, name, link)) {
      return fail("the archive's link {} points out of the folder", name);
    }

    const Path target = into / Path(name);
    if (options.keep_existing_folders && la.entry_filetype(entry) == AE_IFDIR &&
        is_folder(target)) {
      archive.budget -= size;
      continue;
    }
    if (la.entry_symlink(entry) || la.entry_hardlink(entry)) links.push_back(name);
    la.entry_set_pathname(entry, target.c_str());
    if (const char* link = la.entry_hardlink(entry)) {
      const std::string linked(without_root(link));
      if (has_parent_component(linked)) {
        archive.budget -= size;
        continue;
      }
      la.entry_set_hardlink(entry, (into / Path(linked)).c_str());
    }
    la.entry_set_perm(entry, la.entry_perm(entry) & 0777);

    if (std::ranges::find(options.last, name) != options.last.end()) {
      if (size > LARGEST_HELD_BACK) {
        return fail("the archive's {} is larger than {} bytes", name, LARGEST_HELD_BACK);
      }
      Held kept{name, HeldEntry(la.entry_clone(entry)), {}};
      TRY(copy_data(archive, [&](const char* block, size_t count, int64_t offset) -> Result<> {
        kept.data.resize(std::max(kept.data.size(), static_cast<size_t>(offset) + count));
        std::copy_n(block, count, kept.data.begin() + offset);
        return {};
      }));
      // Written in place, a later copy would replace an earlier one: so only the last is kept.
      std::erase_if(held, [&](const Held& earlier) { return earlier.name == name; });
      held.push_back(std::move(kept));
      continue;
    }

    TRY(writer.header(entry));
    if (size > 0) {
      TRY(copy_data(archive, [&](const char* block, size_t count, int64_t offset) {
        return writer.data(block, count, offset);
      }));
    }
    TRY(writer.finish_entry());
  }

  for (const auto& [_, entry, data] : held) {
    TRY(writer.header(entry.get()));
    if (!data.empty()) TRY(writer.data(data.data(), data.size(), 0));
    TRY(writer.finish_entry());
  }
  TRY(writer.close());

  for (const auto& name : links) {
    const Path path = into / Path(name);
    if (std::filesystem::is_symlink(path, failed) && !resolves_inside(into, path)) {
      return fail("the archive's link {} points out of the folder", name);
    }
  }
  return {};
}

Result<std::vector<std::string>> list_tar_gz(const Path& tarball, const Bounds& bounds) {
  auto archive = TRY(open_archive(tarball, bounds));
  std::vector<std::string> names;
  size_t entries = 0;
  while (archive_entry* entry = TRY(next_entry(archive.reader.get(), entries, bounds))) {
    archive.budget -= TRY(charge(archive, entry));
    names.emplace_back(pathname_of(entry));
  }
  return names;
}

Result<std::optional<std::string>> first_entry_name(const Path& tarball) {
  auto archive = TRY(open_archive(tarball, {}));
  size_t entries = 0;
  archive_entry* entry = TRY(next_entry(archive.reader.get(), entries, {}));
  if (!entry) return std::nullopt;
  return std::string(pathname_of(entry));
}

}  // namespace corvel::archive
