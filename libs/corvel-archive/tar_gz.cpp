#include "corvel-archive/tar_gz.hpp"

#include <algorithm>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace corvel::archive {
namespace {

struct ReaderDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};

constexpr int EXTRACT_FLAGS = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                              ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

Error archive_error(struct archive* a) {
  const char* text = archive_error_string(a);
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

/// Whether a link at `name` to `target` resolves to somewhere inside the folder: never through
/// an absolute target, nor by climbing above the folder on the way.
bool stays_inside(std::string_view name, std::string_view target) {
  if (target.starts_with('/')) return false;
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

bool is_special(archive_entry* entry) {
  const auto type = archive_entry_filetype(entry);
  return type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK;
}

/// Copies an entry's data, of which no more than `budget` bytes may be written, and takes what was
/// written from it.
Result<> copy_data(struct archive* reader, struct archive* writer, uint64_t& budget,
                   const Error& too_large) {
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return archive_error(reader);
    if (size > budget) return too_large;
    budget -= size;
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
      return archive_error(writer);
    }
  }
}

}  // namespace

Result<> extract_tar_gz(const Path& tarball, const Path& folder, const Bounds& bounds) {
  // The writer is handed whole paths, and follows no link that it finds on the way: so the folder's
  // own path must hold none.
  std::error_code failed;
  const Path into = std::filesystem::canonical(folder, failed);
  if (failed) return Error::of(OsError{failed.value()});
  std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
  std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_disk_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), EXTRACT_FLAGS);

  if (archive_read_open_filename(reader.get(), tarball.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return archive_error(reader.get());
  }
  if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return Error("not gzip-compressed data");
  }

  std::error_code unsized;
  const uint64_t packed = std::filesystem::file_size(tarball, unsized);
  const uint64_t most = std::min(
      bounds.bytes,
      std::max(RATIO_FLOOR,
               unsized ? 0 : packed * std::min<uint64_t>(bounds.ratio, UINT64_MAX / packed)));
  const auto too_large =
      fail("the archive expands to more than {} bytes{}", most,
           most < bounds.bytes ? fmt::format(", {} times its size", bounds.ratio) : "");
  uint64_t budget = most;
  size_t entries = 0;

  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archive_error(reader.get());

    if (++entries > bounds.entries)
      return fail("the archive has more than {} entries", bounds.entries);
    std::string_view name = archive_entry_pathname(entry);
    while (name.starts_with('/')) name.remove_prefix(1);
    if (name.empty() || has_parent_component(name) || is_special(entry)) continue;
    if (const char* link = archive_entry_symlink(entry); link && !stays_inside(name, link)) {
      return fail("the archive's link {} points out of the folder", name);
    }
    if (archive_entry_size(entry) > 0 &&
        static_cast<uint64_t>(archive_entry_size(entry)) > budget) {
      return too_large;
    }

    archive_entry_set_pathname(entry, (into / Path(name)).c_str());
    if (const char* link = archive_entry_hardlink(entry)) {
      std::string_view target = link;
      while (target.starts_with('/')) target.remove_prefix(1);
      if (has_parent_component(target)) continue;
      archive_entry_set_hardlink(entry, (into / Path(target)).c_str());
    }
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
      return archive_error(writer.get());
    if (archive_entry_size(entry) > 0) {
      TRY(copy_data(reader.get(), writer.get(), budget, too_large));
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return archive_error(writer.get());
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return archive_error(writer.get());
  return {};
}

}  // namespace corvel::archive
