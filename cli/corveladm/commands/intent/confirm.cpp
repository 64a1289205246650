/*
 * Puts the yes-or-no prompt behind a check that stderr is a terminal, and gives its failures one
 * common context.
 */
#include "corveladm/commands/intent/confirm.hpp"

#include <unistd.h>

#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/prompt.hpp"

namespace corveladm::intent {
namespace {

Result<bool> ask(std::string_view question) {
  if (::isatty(STDERR_FILENO)) {
    auto answer = prompt_yes_no(question);
    // A CliError would count as bad usage, so it falls through to the plain failure below.
    if (answer || !answer.error().find<CliError>()) return answer;
  }
  return fail("not a terminal");
}

}  // namespace

Result<bool> confirm(std::string_view question) {
  return ask(question).context("read confirmation (non-interactive runs need --yes)");
}

}  // namespace corveladm::intent
