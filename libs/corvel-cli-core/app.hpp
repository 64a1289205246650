// What a command-line tool says about itself, and what it does first.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/file.hpp"

namespace corvel::cli {

struct App {
  std::string_view name;
  std::string_view env_prefix;

  /// The name of one of the tool's environment variables.
  std::string env(std::string_view suffix) const;

  /// `<prefix>_CONFIG_DIR`, or else `corvel/<name>` in $XDG_CONFIG_HOME or ~/.config.
  Result<Path> config_dir() const;
};

/// Puts /dev/null in the place of a standard descriptor that the parent left closed. Otherwise the
/// first file or socket opened would take its number, and with it whatever is printed.
void reserve_standard_descriptors();

/// Makes a write to a closed pipe end the process quietly, even if the parent ignored SIGPIPE.
void reset_sigpipe();

}  // namespace corvel::cli
