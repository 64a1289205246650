// Gives the terminal back when a signal ends the process in the middle of the interview, so that
// neither a kill nor a crash leaves the operator in raw mode on the alternate screen.
#pragma once

#include <string>

namespace corvel::config::tui {

/// One at a time. Made before the terminal is touched, it remembers the terminal's modes; when it
/// goes, the signals act as they did before, whatever curses has installed meanwhile.
class SignalGuard {
 public:
  SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  ~SignalGuard();

  /// The bytes that make the terminal leave the full screen.
  void set_farewell(std::string bytes);
};

}  // namespace corvel::config::tui
