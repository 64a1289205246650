/*
 * Runs the image tool's listing, which prints one uuid a line, and looks for the wanted one; a
 * tool that fails is an error, not a "no".
 */
#include "corveladm/release/host_state.hpp"

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"

namespace corveladm::release {

Result<bool> pelvo_image_installed(const Uuid& image) {
  const auto done = TRY(run_process({.argv = {"pelvo", "list", "-H", "-o", "uuid"}}));
  if (!done.status.success()) return fail("pelvo list exited {}", done.status.to_string());
  const auto wanted = image.to_string();
  for (const auto line : lines(done.out)) {
    if (trim(line) == wanted) return true;
  }
  return false;
}

}  // namespace corveladm::release
