// The entry points of libarchive, which is opened on first use. Private to this library.
//
// libarchive brings a dozen shared libraries with it (its compressors, an XML parser and ICU).
// Linked in the usual way, every command would load them at its start, though only the few that
// unpack an archive call it.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "corvel-base/result.hpp"

namespace corvel::archive {

struct LibArchive {
  decltype(&archive_error_string) error_string;
  decltype(&archive_filter_code) filter_code;

  decltype(&archive_read_new) read_new;
  decltype(&archive_read_free) read_free;
  decltype(&archive_read_support_filter_gzip) read_support_filter_gzip;
  decltype(&archive_read_support_format_tar) read_support_format_tar;
  decltype(&archive_read_open_fd) read_open_fd;
  decltype(&archive_read_next_header) read_next_header;
  decltype(&archive_read_data_block) read_data_block;

  decltype(&archive_write_disk_new) write_disk_new;
  decltype(&archive_write_disk_set_options) write_disk_set_options;
  decltype(&archive_write_header) write_header;
  decltype(&archive_write_data_block) write_data_block;
  decltype(&archive_write_finish_entry) write_finish_entry;
  decltype(&archive_write_close) write_close;
  decltype(&archive_write_free) write_free;

  decltype(&archive_entry_clone) entry_clone;
  decltype(&archive_entry_free) entry_free;
  decltype(&archive_entry_filetype) entry_filetype;
  decltype(&archive_entry_pathname) entry_pathname;
  decltype(&archive_entry_set_pathname) entry_set_pathname;
  decltype(&archive_entry_symlink) entry_symlink;
  decltype(&archive_entry_hardlink) entry_hardlink;
  decltype(&archive_entry_set_hardlink) entry_set_hardlink;
  decltype(&archive_entry_size) entry_size;
  decltype(&archive_entry_perm) entry_perm;
  decltype(&archive_entry_set_perm) entry_set_perm;
};

/// Loads the library, once for the process.
const Result<LibArchive>& load_libarchive();

/// The library, after `load_libarchive` has succeeded.
inline const LibArchive& libarchive() {
  return *load_libarchive();
}

}  // namespace corvel::archive
