/*
 * Picks and creates the directory for a run, preferring the host's directory for the tool over the
 * user's state directory. The choice depends on what this user may write to at the time of the
 * call.
 */
#include "corvel-cli-core/work_dir.hpp"

#include <unistd.h>

#include "corvel-base/environment.hpp"

namespace corvel::cli {
namespace {

Result<Path> base_dir(std::string_view tool, std::string_view kind) {
  if (const Path host = Path("/var") / tool; usable_dir(host)) return host / kind;
  if (const auto state = user_state_dir()) return *state / "corvel" / tool / "runs";
  return fail("no state directory for this user");
}

}  // namespace

bool usable_dir(const Path& path) {
  std::error_code ignored;
  // The error code overload makes a path that cannot be examined count as unusable instead of
  // throwing.
  return std::filesystem::is_directory(path, ignored) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<Path> user_state_dir() {
  // A relative value is ignored and the home directory is used instead.
  if (auto given = env_var("XDG_STATE_HOME"); given && given->starts_with('/')) return *given;
  if (auto home = home_directory()) return Path(*home) / ".local/state";
  return std::nullopt;
}

Result<Path> work_dir(std::string_view tool, std::string_view kind) {
  // Gives names such as 20300102T030405Z-4242; two calls by one process within the same second get
  // the same name.
  const auto name = fmt::format("{}-{}", Time::now().format("%Y%m%dT%H%M%SZ"), ::getpid());
  const Path path = TRY(base_dir(tool, kind)) / name;
  TRY(make_directories(path).context("create {}", path));
  return path;
}

}  // namespace corvel::cli
