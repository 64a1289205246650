#include "corvel-setupd/service/install/apply_config.hpp"

#include "corvel-base/environment.hpp"
#include "corvel-config-core/canonical/canonical.hpp"

namespace corvel::setupd {

Path default_scratch_dir() {
  const auto tmpdir = nonempty_env_var("TMPDIR");
  return Path(tmpdir.value_or("/tmp")) / "corvel-setupd";
}

Result<> write_answers(const Path& path, const config::Answers& answers) {
  // Renamed into place whole: a reader, a retry or genesis, finds the old answers or the new.
  return write_atomic(path, config::canonicalize_answers(answers))
      .context("write the approved answers to {}", path);
}

}  // namespace corvel::setupd
