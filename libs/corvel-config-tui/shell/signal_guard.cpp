/*
 * Remembers the terminal modes and the signal actions when the guard is made, and puts the actions
 * back when it goes. In between, a fatal signal writes the farewell bytes, resets the modes and is
 * raised again under its earlier action. The state is global because a signal handler is given no
 * object.
 */
#include "corvel-config-tui/shell/signal_guard.hpp"

#include <optional>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "corvel-base/lasting.hpp"

namespace corvel::config::tui {
namespace {

constexpr int FATAL_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT,
                                 SIGBUS, SIGFPE, SIGILL,  SIGSEGV, SIGTRAP};
constexpr int SIGNALS_OF_CURSES[] = {SIGWINCH, SIGTSTP};

struct sigaction previous[NSIG];
termios modes;
// Optional, as the standard library at hand cannot make an empty string at compile time.
constinit Lasting<std::optional<std::string>> farewell;

void restore_action(int signal) {
  sigaction(signal, &previous[signal], nullptr);
}

void on_fatal_signal(int signal) {
  if (const auto& bytes = *farewell) {
    [[maybe_unused]] auto written = write(STDOUT_FILENO, bytes->data(), bytes->size());
  }
  tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  restore_action(signal);
  // The signal is blocked inside its own handler, so it stays pending until the return and then
  // meets the earlier action.
  raise(signal);
}

}  // namespace

SignalGuard::SignalGuard() {
  tcgetattr(STDOUT_FILENO, &modes);
  for (int signal : SIGNALS_OF_CURSES) sigaction(signal, nullptr, &previous[signal]);

  struct sigaction action = {};
  action.sa_handler = on_fatal_signal;
  for (int signal : FATAL_SIGNALS) {
    sigaction(signal, &action, &previous[signal]);
    // A signal ignored on entry, such as SIGHUP under nohup, stays ignored.
    if (previous[signal].sa_handler == SIG_IGN) restore_action(signal);
  }
}

SignalGuard::~SignalGuard() {
  for (int signal : FATAL_SIGNALS) restore_action(signal);
  for (int signal : SIGNALS_OF_CURSES) restore_action(signal);
}

void SignalGuard::set_farewell(std::string bytes) {
  *farewell = std::move(bytes);
}

}  // namespace corvel::config::tui
