/*
 * Finds a tool's configuration directory from its environment and prepares the process's standard
 * descriptors and SIGPIPE, which has to happen before the first file or socket is opened.
 */
#include "corvel-cli-core/app.hpp"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "corvel-base/environment.hpp"

namespace corvel::cli {
namespace {

Result<Path> user_config_dir() {
  // A relative XDG_CONFIG_HOME is ignored and the home directory is used.
  if (auto xdg = env_var("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/')) return Path(*xdg);
  if (auto home = home_directory()) return Path(*home) / ".config";
  return fail("could not determine user config dir");
}

}  // namespace

std::string App::env(std::string_view suffix) const {
  return fmt::format("{}_{}", env_prefix, suffix);
}

Result<Path> App::config_dir() const {
  // The override is taken as it stands, without `corvel/<name>` appended.
  if (auto chosen = env_var(env("CONFIG_DIR").c_str())) return Path(*chosen);
  return TRY(user_config_dir()) / "corvel" / name;
}

void reserve_standard_descriptors() {
  // Each opening takes the lowest number that is free.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // `F_GETFD` fails on a closed descriptor. Going upwards makes each opening land on `fd`
    // itself: with 0 and 2 closed, the first takes 0 and the next takes 2.
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
  }
}

void reset_sigpipe() {
  std::signal(SIGPIPE, SIG_DFL);
}

}  // namespace corvel::cli
