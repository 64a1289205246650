/*
 * Finds the running executable, updates it in its own folder, and then replaces the process with
 * the new program. The new process gets the old arguments, with the run's revision added when they
 * name none, and an environment in which the marker variable is set once.
 */
#include "corveladm/update/handoff.hpp"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/self_update.hpp"

namespace corveladm::fleet_update {
namespace {

// Matches both `--revision r7` and `--revision=r7`. Arguments are raw bytes, so one that is not
// valid UTF-8 simply does not match.
bool names_revision(const std::string& argument) {
  return is_valid_utf8(argument) &&
         (argument == "--revision" || std::string_view(argument).starts_with("--revision="));
}

/// This process's own arguments, without the program name.
Result<std::vector<std::string>> own_arguments() {
  const auto cmdline = TRY(read_file("/proc/self/cmdline"));
  std::vector<std::string> arguments;
  // The separator has an explicit length because a plain "\0" literal would convert to an empty
  // view. For example, `corveladm\0update\0--all\0` splits into four words; dropping the empty
  // last one and then the program name leaves `update` and `--all`.
  for (const auto word : split(cmdline, std::string_view("\0", 1))) arguments.emplace_back(word);
  // The list ends with a NUL, which leaves one empty word behind.
  if (!arguments.empty() && arguments.back().empty()) arguments.pop_back();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

}  // namespace

Result<Path> running_program() {
  std::error_code failed;
  auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return Error::of(OsError{failed.value()});
  return program;
}

Result<release::Outcome> self_update_from(release::Guard guard, const std::string& channel_url,
                                          const Path& exe) {
  const auto dir = exe.parent_path();
  // A bare name such as `corveladm` has an empty parent, and `/` has no relative part; neither
  // gives a folder to install into. `/opt/bin/corveladm` gives `/opt/bin`.
  if (!exe.has_relative_path() || dir.empty())
    return fail("the running corveladm has no directory");
  return release::self_update(
      {.channel_url = channel_url, .install_dir = dir, .guard = std::move(guard)});
}

std::vector<std::string> reexec_arguments(std::vector<std::string> arguments,
                                          const std::optional<std::string>& revision) {
  // With revision `r7`, `update --all` becomes `update --all --revision r7`, while a list holding
  // `--revision=r5` comes back unchanged.
  if (revision && std::ranges::none_of(arguments, names_revision)) {
    arguments.insert(arguments.end(), {"--revision", *revision});
  }
  return arguments;
}

Error reexec_self(const Path& program, const std::optional<std::string>& revision) {
  auto arguments = own_arguments();
  if (!arguments) return std::move(arguments).error().context("re-run the updated corveladm");
  const auto words = reexec_arguments(std::move(*arguments), revision);

  println("  continuing on the updated corveladm");
  // execve discards this process's memory, including unwritten stdio output, so the line above
  // would be lost without the flush.
  std::fflush(stdout);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  // The pointers refer into `program` and `words`, which must stay alive and unchanged until
  // execve. Both arrays must end in a null pointer.
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The environment is built here, not changed in place, since other threads may read it.
  const auto marker = fmt::format("{}=1", REEXEC_ENV);
  const auto prefix = fmt::format("{}=", REEXEC_ENV);
  std::vector<char*> envp;
  for (char** entry = environ; *entry; ++entry) {
    // An inherited marker is dropped, whatever its value, so that the one appended below is the
    // single entry of that name.
    if (!std::string_view(*entry).starts_with(prefix)) envp.push_back(*entry);
  }
  envp.push_back(const_cast<char*>(marker.c_str()));
  envp.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), envp.data());
  return last_os_error().context("re-run the updated corveladm");
}

}  // namespace corveladm::fleet_update
