#include "corvel-archive/tar_gz.hpp"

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

Result<> copy_data(struct archive* reader, struct archive* writer) {
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return archive_error(reader);
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
      return archive_error(writer);
    }
  }
}

}  // namespace

Result<> extract_tar_gz(const Path& tarball, const Path& folder) {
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

  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return archive_error(reader.get());

    std::string_view name = archive_entry_pathname(entry);
    while (name.starts_with('/')) name.remove_prefix(1);
    if (name.empty() || has_parent_component(name)) continue;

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
    if (archive_entry_size(entry) > 0) TRY(copy_data(reader.get(), writer.get()));
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return archive_error(writer.get());
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return archive_error(writer.get());
  return {};
}

}  // namespace corvel::archive
