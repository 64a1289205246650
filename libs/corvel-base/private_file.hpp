// Small files that only their owner may read, such as secrets. They are owner-only from birth and
// on disk, with their directory entry, before a call returns; nothing here writes over a file by
// accident, or follows a symbolic link. Unlike the rest of the file functions, these say in their
// errors which file failed, at which step.
//
// `what` says what the file holds, for the messages: "the secret".
#pragma once

#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/secret.hpp"

namespace corvel {

/// Refuses all but a regular file of this user's, closed to others and at most 64 KiB long.
Result<Secret> read_private(const Path& path, std::string_view what);

/// Leaves a complete new file, or none.
Result<> write_private_file(const Path& path, const Secret& content, std::string_view what);

/// A kind of file that is replaced as a whole.
struct Rewritable {
  std::string_view what;
  std::string_view next_extension;  ///< Of the sibling that holds the new content for a moment.
  std::string_view flush;           ///< The word for flushing its directory.
};

/// A crash leaves the old content or the new, and the next call clears up after it.
Result<> rewrite_private_file(const Path& path, const Secret& content, const Rewritable& kind);

}  // namespace corvel
