/*
 * Opens libarchive at run time and fills a table with the addresses of the functions that are used
 * from it. The first call to `load_libarchive` does the work, and later calls get the same stored
 * result. Loading stops at the first function that is not found, so callers see either a complete
 * table or an error, never a table with gaps.
 */
#include "corvel-archive/libarchive.hpp"

#include <dlfcn.h>

namespace corvel::archive {
namespace {

// The name includes the ABI version, so a library with another one is not picked up.
constexpr const char* LIBRARY = "libarchive.so.13";

// Looks up one function and stores it in a member of the table. The pointer's type comes from that
// member, and nothing checks that `name` belongs to it: a wrong pairing compiles and fails only
// when called.
template <class Function>
Result<> bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) return fail("the library has no {}", name);
  return {};
}

// RTLD_LAZY leaves the library's own function references to be resolved when first called, and
// RTLD_LOCAL keeps its symbols from serving libraries that are loaded later.
Result<LibArchive> open_library() {
  // Never closed: the library's state lives as long as the archives that it opened.
  void* library = dlopen(LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  // `dlerror` tells of the latest failure only, so it is read before any other call of its family.
  if (!library) return Error(dlerror());

  LibArchive api{};
  TRY(bind(library, "archive_error_string", api.error_string));
  TRY(bind(library, "archive_filter_code", api.filter_code));

  TRY(bind(library, "archive_read_new", api.read_new));
  TRY(bind(library, "archive_read_free", api.read_free));
  TRY(bind(library, "archive_read_support_filter_gzip", api.read_support_filter_gzip));
  TRY(bind(library, "archive_read_support_format_tar", api.read_support_format_tar));
  TRY(bind(library, "archive_read_open_fd", api.read_open_fd));
  TRY(bind(library, "archive_read_next_header", api.read_next_header));
  TRY(bind(library, "archive_read_data_block", api.read_data_block));

  TRY(bind(library, "archive_write_disk_new", api.write_disk_new));
  TRY(bind(library, "archive_write_disk_set_options", api.write_disk_set_options));
  TRY(bind(library, "archive_write_header", api.write_header));
  TRY(bind(library, "archive_write_data_block", api.write_data_block));
  TRY(bind(library, "archive_write_finish_entry", api.write_finish_entry));
  TRY(bind(library, "archive_write_close", api.write_close));
  TRY(bind(library, "archive_write_free", api.write_free));

  TRY(bind(library, "archive_entry_clone", api.entry_clone));
  TRY(bind(library, "archive_entry_free", api.entry_free));
  TRY(bind(library, "archive_entry_filetype", api.entry_filetype));
  TRY(bind(library, "archive_entry_pathname", api.entry_pathname));
  TRY(bind(library, "archive_entry_set_pathname", api.entry_set_pathname));
  TRY(bind(library, "archive_entry_symlink", api.entry_symlink));
  TRY(bind(library, "archive_entry_hardlink", api.entry_hardlink));
  TRY(bind(library, "archive_entry_set_hardlink", api.entry_set_hardlink));
  TRY(bind(library, "archive_entry_size", api.entry_size));
  TRY(bind(library, "archive_entry_perm", api.entry_perm));
  TRY(bind(library, "archive_entry_set_perm", api.entry_set_perm));
  return api;
}

}  // namespace

const Result<LibArchive>& load_libarchive() {
  // A local static is initialized once, even when several threads arrive together. A failure is
  // kept as well: the process does not try again.
  static const Result<LibArchive> loaded = open_library().context("load {}", LIBRARY);
  return loaded;
}

}  // namespace corvel::archive
