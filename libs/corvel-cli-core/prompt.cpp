/*
 * Puts questions to the terminal and reads the answers, or takes secrets from standard input. A
 * question opens the terminal through open_terminal, writes its prompt and reads a line or single
 * keys. The password and one-key questions first change the terminal's settings and restore them
 * once the answer is in or the read has failed. An empty string from read_line means end of input,
 * whereas a bare Enter still carries its line feed; prompt_text and prompt_password rely on that
 * difference to fail instead of taking an empty answer.
 */
#include "corvel-cli-core/prompt.hpp"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/cli_error.hpp"

namespace corvel::cli {
namespace {

// When /dev/tty was opened, `device` owns the descriptor that `in` and `out` borrow, so they are
// valid no longer than this object lives.
struct Terminal {
  int in;
  int out;
  Descriptor device;
};

Result<Terminal> open_terminal() {
  // The variable counts as soon as it is set, even to an empty text, and rules out standard input
  // as well.
  if (!std::getenv("CORVEL_CLI_NO_TTY")) {
    if (auto tty = open_file("/dev/tty", O_RDWR))
      return Terminal{tty->get(), tty->get(), std::move(*tty)};
    // The prompt goes to standard error here, which keeps it out of a redirected standard output.
    if (::isatty(STDIN_FILENO)) return Terminal{STDIN_FILENO, STDERR_FILENO};
  }
  return fail("not a terminal");
}

/// Longer than any name, code or password that is typed or piped in.
constexpr size_t LONGEST_LINE = 64 << 10;

/// The line with the byte that ended it, so it is empty only at the end of input. Reads byte by
/// byte, which leaves whatever follows to the next reader.
Result<std::string> read_line(int fd, char other_end = '\n') {
  std::string line;
  for (char c = 0; TRY(read_some(fd, &c, 1)) == 1;) {
    // The ending byte counts too: 65535 bytes and a line feed fit, one byte more fails.
    if (line.size() == LONGEST_LINE) return fail("the line is longer than {} bytes", LONGEST_LINE);
    line += c;
    if (c == '\n' || c == other_end) break;
  }
  return line;
}

Result<std::string> read_stdin_line() {
  return as_text(TRY(read_line(STDIN_FILENO)));
}

Result<std::string> ask(const Terminal& terminal, std::string_view prompt, char other_end = '\n') {
  TRY(write_all(terminal.out, prompt).context("write prompt"));
  return read_line(terminal.in, other_end).context("read answer");
}

/// The interrupt key only ends the line here, so the settings can be put back before it acts.
Result<std::string> ask_unseen(const Terminal& terminal, std::string_view prompt) {
  termios usual;
  if (::tcgetattr(terminal.in, &usual) != 0) return last_os_error();

  termios quiet = usual;
  // With ISIG off the interrupt key arrives as a byte instead of a signal. ECHONL would echo the
  // line feed even without ECHO.
  quiet.c_lflag = (quiet.c_lflag | ICANON) & ~(ECHO | ECHONL | ISIG);
  // In line mode a read waits for an end of line, so the key must count as one or it would wait
  // for Enter.
  quiet.c_cc[VEOL] = usual.c_cc[VINTR];
  if (::tcsetattr(terminal.in, TCSANOW, &quiet) != 0) return last_os_error();

  const char interrupt = static_cast<char>(usual.c_cc[VINTR]);
  // The result is kept, not unwrapped with TRY, so that a failed read also reaches the restoring
  // call.
  auto line = ask(terminal, prompt, interrupt);
  ::tcsetattr(terminal.in, TCSANOW, &usual);
  write_all(terminal.out, "\n").ignore();

  if (!line || !line->ends_with(interrupt)) return line;
  std::raise(SIGINT);
  // Reached if the program handles or ignores the signal.
  return fail("interrupted");
}

Secret without_line_end(std::string line) {
  // If nothing but line ends is there, the search gives npos, and npos + 1 wraps to 0, which
  // erases the whole line.
  line.erase(line.find_last_not_of("\r\n") + 1);
  return Secret(std::move(line));
}

}  // namespace

Result<bool> prompt_yes_no(std::string_view question, std::string_view yes_flag) {
  const auto terminal = open_terminal();
  if (!terminal)
    return usage_error("{} needs a terminal to answer on; pass {} to confirm", question, yes_flag);

  // Enter alone, other words and end of input all count as no.
  const auto answer = ascii_lower(trim(TRY(ask(*terminal, scrub(question) + " [y/N] "))));
  return answer == "y" || answer == "yes";
}

Result<> require_terminal() {
  if (::isatty(STDERR_FILENO) && open_terminal()) return {};
  return fail("not a terminal");
}

Result<bool> prompt_confirmation(std::string_view question) {
  TRY(require_terminal());
  return prompt_yes_no(question);
}

Result<bool> prompt_key_confirmation(std::string_view question) {
  TRY(require_terminal());
  const auto terminal = TRY(open_terminal());

  // The keys are taken one by one and unechoed from before the question shows, so that none typed
  // at once is echoed or waits for Enter.
  termios usual;
  if (::tcgetattr(terminal.in, &usual) != 0) return last_os_error();
  termios raw = usual;
  // ISIG stays as it was, so an interrupt key is not held back here as it is in ask_unseen.
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(terminal.in, TCSANOW, &raw) != 0) return last_os_error();
  if (auto asked = write_all(terminal.out, scrub(question) + " [y/N] "); !asked) {
    ::tcsetattr(terminal.in, TCSANOW, &usual);
    return asked.error().context("write prompt");
  }

  // The lambda confines the early returns of TRY, so the settings are put back on failure too.
  auto key = [&]() -> Result<bool> {
    for (char c = 0;;) {
      if (TRY(read_some(terminal.in, &c, 1)) == 0) return fail("unexpected end of input");
      if (c == 'y' || c == 'Y') return true;
      if (c == 'n' || c == 'N' || c == '\n' || c == '\r') return false;
    }
  }();
  ::tcsetattr(terminal.in, TCSANOW, &usual);
  write_all(terminal.out, key && *key ? "y\n" : "n\n").ignore();
  return std::move(key).context("read answer");
}

Result<std::string> prompt_text(std::string_view label, std::string_view fallback) {
  const auto terminal = TRY(open_terminal());
  const auto prompt =
      fallback.empty() ? fmt::format("{}: ", label) : fmt::format("{} [{}]: ", label, fallback);

  for (;;) {
    const auto line = TRY(as_text(TRY(ask(terminal, prompt))));
    // Without this check, end of input with no fallback would repeat the question forever.
    if (line.empty()) return fail("unexpected end of input");
    if (const auto answer = trim(line); !answer.empty()) return std::string(answer);
    if (!fallback.empty()) return std::string(fallback);
  }
}

Result<Secret> prompt_password(std::string_view prompt) {
  auto line = TRY(as_text(TRY(ask_unseen(TRY(open_terminal()), prompt))));
  if (line.empty()) return fail("unexpected end of input");
  return without_line_end(std::move(line));
}

Result<Secret> read_password(bool from_stdin, std::string_view prompt, std::string_view what) {
  if (!from_stdin) return prompt_password(prompt).context("read {} from terminal", what);
  return without_line_end(TRY(read_stdin_line().context("read {} from stdin", what)));
}

Result<Secret> read_secret_from_stdin(std::string_view what) {
  const auto line = TRY(read_stdin_line().context("read {} from stdin", what));
  const auto secret = trim(line);
  if (secret.empty()) return fail("{} from stdin was empty", what);
  return Secret(std::string(secret));
}

}  // namespace corvel::cli
