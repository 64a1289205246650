// Unpacking a gzip-compressed tar archive into a folder, under the rules that keep an archive from
// reaching outside it, or from filling the disk.
//
// Permission bits are applied without set-user-id, set-group-id and sticky; owners and extended
// attributes are not; modification times are. A leading "/" is dropped, an entry with a ".."
// component is passed over, and so are devices, FIFOs and sockets, which no build ships and which
// a process run as root would otherwise create. A symbolic link that points out of the folder, and
// an entry that would be written through one, fail the whole unpacking. So does an archive with
// more entries, or more bytes in them, than its bounds allow. Existing files are replaced.
#pragma once

#include <cstdint>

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

/// Fails with the reader's or the writer's message, or with the bound that an archive passed;
/// what was unpacked before stays, for the caller to remove with its folder.
Result<> extract_tar_gz(const Path& tarball, const Path& into, const Bounds& bounds = {});

}  // namespace corvel::archive
