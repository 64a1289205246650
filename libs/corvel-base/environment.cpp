/*
 * Reads settings from the process environment and returns them as copies, so the results outlive
 * later changes to it.
 */
#include "corvel-base/environment.hpp"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "corvel-base/unicode.hpp"

namespace corvel {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<std::string> nonempty_env_var(const char* name) {
  auto value = env_var(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> home_directory() {
  // Read without `env_var`, so a home path that is not UTF-8 still counts.
  if (const char* home = std::getenv("HOME"); home && *home) return home;

  passwd account;
  passwd* found = nullptr;
  char buffer[4096];
  ::getpwuid_r(::getuid(), &account, buffer, sizeof buffer, &found);
  // `found` stays null both when the user has no entry and when the lookup fails.
  if (!found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
  return found->pw_dir;
}

}  // namespace corvel
