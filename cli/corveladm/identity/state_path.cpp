/*
 * Builds the path below the user's state directory, or below XDG_DATA_HOME if there is none.
 */
#include "corveladm/identity/state_path.hpp"

#include "corvel-base/environment.hpp"
#include "corvel-cli-core/work_dir.hpp"

namespace corveladm::commands::sso {

Result<Path> user_state_path(std::string_view name) {
  auto base = user_state_dir();
  // A relative value is ignored: it would depend on the working directory.
  if (auto data = env_var("XDG_DATA_HOME"); !base && data && data->starts_with('/')) base = *data;
  if (!base) return fail("find this user's state directory");
  return *base / "corvel" / PROGRAM / name;
}

}  // namespace corveladm::commands::sso
