/*
 * Rewrites a secret state file through `rewrite_private_file`, once an lstat has shown that the
 * path is not itself a symbolic link.
 */
#include "corvel-setupd/service/private_state.hpp"

#include <cerrno>

#include <sys/stat.h>

#include "corvel-base/private_file.hpp"

namespace corvel::setupd {

Result<> write_private(const Path& path, std::string_view content) {
  struct stat status{};
  // A failed lstat, as for a file not written yet, lets the write go on.
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    return fail("write {}: it is a symbolic link, which is not followed", path);

  constexpr Rewritable STATE_FILE{
      .what = "installer state", .next_extension = ".new", .flush = "flush"};
  return rewrite_private_file(path, Secret(std::string(content)), STATE_FILE)
      .context("write {}", path);
}

}  // namespace corvel::setupd
