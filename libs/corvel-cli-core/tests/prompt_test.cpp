#include "corvel-cli-core/prompt.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvel::cli {
namespace {

struct Asked {
  int code;  ///< 0 yes, 1 no, 2 failed
  std::string screen;
};

/// Asks the one-key question in a child whose controlling terminal is a new pty, typing `keys`.
Asked ask_typing(std::string_view keys) {
  int controller = -1;
  const pid_t child = ::forkpty(&controller, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::unsetenv("CORVEL_CLI_NO_TTY");
    const auto answer = prompt_key_confirmation("Apply?");
    std::_Exit(!answer ? 2 : *answer ? 0 : 1);
  }
  std::string screen;
  char buffer[256];
  // Type only once the question is there, so the keys meet the one-key mode.
  while (screen.find("[y/N] ") == std::string::npos) {
    const auto got = ::read(controller, buffer, sizeof buffer);
    if (got <= 0) break;
    screen.append(buffer, static_cast<size_t>(got));
  }
  if (::write(controller, keys.data(), keys.size()) < 0) return {2, screen};
  for (pollfd ready{controller, POLLIN, 0}; ::poll(&ready, 1, 5000) > 0;) {
    const auto got = ::read(controller, buffer, sizeof buffer);
    if (got <= 0) break;
    screen.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(controller);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, screen};
}

TEST(KeyConfirmation, OneKeyAnswersAndOthersAreIgnored) {
  struct Row {
    std::string keys;
    int code;
    std::string screen;
  };
  const std::vector<Row> rows = {
      {"Y", 0, "Apply? [y/N] y\r\n"},
      {"xqn", 1, "Apply? [y/N] n\r\n"},  // unechoed, the other keys leave no trace
      {"\r", 1, "Apply? [y/N] n\r\n"},   // Enter takes the default
  };
  for (const auto& row : rows) {
    const auto asked = ask_typing(row.keys);
    EXPECT_EQ(asked.code, row.code) << row.keys;
    EXPECT_EQ(asked.screen, row.screen) << row.keys;
  }
}

TEST(KeyConfirmation, WithoutATerminalItFailsAtOnce) {
  ::setenv("CORVEL_CLI_NO_TTY", "1", 1);
  EXPECT_EQ(prompt_key_confirmation("Apply?").error().joined(), "not a terminal");
  ::unsetenv("CORVEL_CLI_NO_TTY");
}

}  // namespace
}  // namespace corvel::cli
