#include "corvel-cli-core/app.hpp"

#include <csignal>

#include "corvel-base/environment.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::cli {
namespace {

Result<Path> user_config_dir() {
  if (auto xdg = env_var("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/')) return Path(*xdg);
  if (auto home = home_directory()) return Path(*home) / ".config";
  return fail("could not determine user config dir");
}

}  // namespace

std::string App::env(std::string_view suffix) const {
  return fmt::format("{}_{}", env_prefix, suffix);
}

Result<Path> App::config_dir() const {
  if (auto chosen = env_var(env("CONFIG_DIR").c_str()); chosen && is_valid_utf8(*chosen)) {
    return Path(*chosen);
  }
  return TRY(user_config_dir()) / "corvel" / name;
}

void reset_sigpipe() {
  std::signal(SIGPIPE, SIG_DFL);
}

}  // namespace corvel::cli
