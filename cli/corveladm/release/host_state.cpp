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

Result<std::optional<std::string>> agent_bundle_version(std::string_view agent,
                                                        const Path& agents_dir) {
  const auto text = read_file(agents_dir / agent / "etc/version");
  if (!text) return std::nullopt;
  return std::string(trim(*text));
}

}  // namespace corveladm::release
