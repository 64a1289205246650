/*
 * Words the failures of host tools, so that each caller reports them alike. The overloads taking a
 * path turn it into valid UTF-8 and hand over to those taking text.
 */
#include "corveld-cn-platform/tool_failure.hpp"

#include "corvel-base/unicode.hpp"

namespace corvel::cn_platform {

std::string spawn_failure_text(std::string_view program, const Error& source) {
  // An operating system error found in `source` supplies the reason by itself, leaving out any
  // wording around it; otherwise the whole message is used.
  const auto* os = source.find<OsError>();
  return fmt::format("failed to spawn {}: {}", program, os ? os->message() : source.message());
}

std::string exit_failure_text(std::string_view program, std::string_view exit_status,
                              std::string_view stderr_text) {
  return fmt::format("{} exited with status {}: {}", program, exit_status, stderr_text);
}

std::string spawn_failure_text(const Path& program, const Error& source) {
  // The cast selects the text overload, and the temporary string lives until the call returns.
  return spawn_failure_text(std::string_view(shown_path(program)), source);
}

std::string exit_failure_text(const Path& program, const ExitStatus& exit_status,
                              std::string_view stderr_text) {
  return exit_failure_text(std::string_view(shown_path(program)), exit_status.to_string(),
                           stderr_text);
}

std::string shown_path(const Path& program) {
  return from_utf8_lossy(program.native());
}

}  // namespace corvel::cn_platform
