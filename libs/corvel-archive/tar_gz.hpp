// Reading a gzip-compressed tar archive, and unpacking it into a folder under the rules that keep
// an archive from reaching outside it, or from filling the disk.
//
// Permission bits are applied without set-user-id, set-group-id and sticky; owners and extended
// attributes are not; modification times are. A leading "/" is dropped, an entry with a ".."
// component is passed over, and so are devices, FIFOs and sockets, which no build ships and which
// a process run as root would otherwise create. A symbolic link that points out of the folder, and
// an entry that would be written through one, fail the whole unpacking. So does an archive with
// more entries, or more bytes in them, than its bounds allow: entries passed over count too, since
// they are inflated all the same. Existing files are replaced.
//
// All of it happens in this process: no child is left to write on should the caller be killed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"

namespace corvel::archive {

struct Bounds {
  size_t entries = 10'000;
  /// What the entries may hold in all.
  uint64_t bytes = uint64_t{1} << 30;
  /// ... and, past the first `RATIO_FLOOR` bytes, no more than this many times the archive's size.
  uint64_t ratio = 100;
};

/// So much may come out of any archive, however small; a tar is padded to 10 KiB, and a small one
/// compresses well.
inline constexpr uint64_t RATIO_FLOOR = 8 << 20;

struct ExtractOptions {
  Bounds bounds;
  /// Entries (named as in the archive, without a leading "./" or "/") that are written after all
  /// the others, so that what they mark, such as a version stamp, is true once they exist. Each
  /// is held in memory until then, and may hold no more than `LARGEST_HELD_BACK` bytes; of an
  /// entry that the archive holds several times, the last copy is written, as it would have been.
  std::vector<std::string> last;
  /// A folder that exists already keeps its mode and times.
  bool keep_existing_folders = false;
  /// Judges each entry's name, as the archive spells it, before anything of that entry is
  /// written, so that an archive may be judged and unpacked in one pass. Its failure ends the
  /// unpacking, leaving what came before.
  std::function<Result<>(std::string_view name)> admit;
};

inline constexpr size_t LARGEST_HELD_BACK = 64 << 10;

/// Fails with the reader's or the writer's message, or with the bound that an archive passed;
/// what was unpacked before stays, for the caller to remove with its folder.
Result<> extract_tar_gz(const Path& tarball, const Path& into, const ExtractOptions& options);
Result<> extract_tar_gz(const Path& tarball, const Path& into, const Bounds& bounds = {});

/// The names of the entries, as the archive spells them, within the same bounds.
Result<std::vector<std::string>> list_tar_gz(const Path& tarball, const Bounds& bounds = {});

/// The name of the first entry, which is read without the rest; none in an empty archive.
Result<std::optional<std::string>> first_entry_name(const Path& tarball);

}  // namespace corvel::archive
