// Unpacking a gzip-compressed tar archive into a folder, under the rules that keep an archive from
// reaching outside it.
//
// Permission bits are applied without set-user-id, set-group-id and sticky; owners and extended
// attributes are not; modification times are. A leading "/" is dropped, an entry with a ".."
// component is passed over, and one that would be written through a symbolic link out of the folder
// fails the whole unpacking. Existing files are replaced.
#pragma once

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"

namespace corvel::archive {

/// Fails with the reader's or the writer's message; what was unpacked before stays.
Result<> extract_tar_gz(const Path& tarball, const Path& into);

}  // namespace corvel::archive
