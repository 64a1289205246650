#include "corvel-cli-core/prompt.hpp"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/cli_error.hpp"

namespace corvel::cli {
namespace {

/// Reads byte by byte, which leaves whatever follows the line to the next reader.
Result<std::string> read_line(int fd) {
  std::string line;
  char c = 0;
  while (TRY(read_some(fd, &c, 1)) == 1 && c != '\n') line += c;
  return line;
}

Result<bool> ask(std::string_view question, int in, int out) {
  TRY(write_all(out, fmt::format("{} [y/N] ", question)).context("write prompt"));
  const auto answer = ascii_lower(trim(TRY(read_line(in).context("read answer"))));
  return answer == "y" || answer == "yes";
}

}  // namespace

Result<bool> prompt_yes_no(std::string_view question) {
  if (!std::getenv("CORVEL_CLI_NO_TTY")) {
    if (auto tty = open_file("/dev/tty", O_RDWR)) return ask(question, tty->get(), tty->get());
    if (::isatty(STDIN_FILENO)) return ask(question, STDIN_FILENO, STDERR_FILENO);
  }
  return usage_error("{} needs a terminal to answer on; pass -y to confirm", question);
}

}  // namespace corvel::cli
