#include "corvel-setupd/service/install/apply_config.hpp"

#include <fcntl.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/environment.hpp"
#include "corvel-config-core/canonical/canonical.hpp"

namespace corvel::setupd {

Path default_scratch_dir() {
  const auto tmpdir = nonempty_env_var("TMPDIR");
  return Path(tmpdir.value_or("/tmp")) / "corvel-setupd";
}

Result<> write_answers(const Path& path, const config::Answers& answers) {
  const std::string text = config::canonicalize_answers(answers);
  // One write over the old content, with the default mode: genesis reads the file as it stands.
  auto written = [&]() -> Result<> {
    const auto file = TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return write_all(file.get(), text);
  }();
  return std::move(written).context("write the approved answers to {}", path);
}

}  // namespace corvel::setupd
