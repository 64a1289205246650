// How this service carries out an install: its state directory, the programs and sources that the
// install uses, and the flag that says the storage phase has begun. Built once at start-up; every
// install run works on a copy, and the copies share the one flag.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "corvel-base/file.hpp"
#include "corvel-config-core/answers/answers.hpp"

namespace corvel::setupd {

struct ApplyConfig {
  Path state_dir;
  /// The `corveladm` that runs genesis.
  Path corveladm;
  /// Where the storage phase works; start-up does not create it.
  Path scratch_dir;
  std::optional<std::string> channel;
  std::optional<Path> image_dir;
  std::optional<Path> banner_to;
  /// Where the installed system keeps `corveladm`.
  Path installed_corveladm = "/opt/corvel/bin/corveladm";
  /// Set once the storage phase has begun; never cleared. Shared by every copy.
  std::shared_ptr<std::atomic<bool>> storage_started = std::make_shared<std::atomic<bool>>(false);

  Path tokens_path() const { return state_dir / "session-tokens"; }
  Path answers_path() const { return state_dir / "answers.json"; }
  Path complete_path() const { return state_dir / "complete"; }
  Path log_path() const { return state_dir / "apply.log"; }
  /// The files of the service's session secrets, which a successful install removes.
  std::array<Path, 2> session_paths() const {
    return {state_dir / "session-tokens", state_dir / "tls-key.pem"};
  }
};

/// "corvel-setupd" in $TMPDIR, or in /tmp.
Path default_scratch_dir();

/// Stores the approved answers in their canonical form, in place of the file.
Result<> write_answers(const Path& path, const config::Answers& answers);

}  // namespace corvel::setupd
