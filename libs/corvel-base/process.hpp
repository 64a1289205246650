// The one way to run another program: from an argument list, never through a shell.
//
// Input is fed while both outputs are drained, so no amount of either can deadlock, and a child
// that closes its input early does no harm. Safe to call from many threads at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel {

struct ExitStatus {
  std::optional<int> code;  ///< Absent when a signal ended the child.
  std::optional<int> signal;

  bool success() const { return code == 0; }

  /// "exit status: 1" or "signal: 9 (SIGKILL)".
  std::string to_string() const;
};

enum class Stream { Stdout, Stderr };

/// Where one of the child's outputs goes.
enum class Sink { Capture, Inherit, Discard };

struct ProcessSpec {
  /// The program, looked up on PATH unless it holds a slash, and its arguments.
  std::vector<std::string> argv;

  /// Variables added to, or replacing those of, this process's environment.
  std::vector<std::pair<std::string, std::string>> env;

  /// The bytes of the child's input. Without them it reads /dev/null, or ours if `inherit_stdin`.
  std::optional<std::string> input;
  bool inherit_stdin = false;

  Sink out = Sink::Capture;
  Sink err = Sink::Capture;

  /// Hears every captured line, without its line feed, as it arrives.
  std::function<void(Stream, std::string_view)> on_line;

  /// The child is killed when it has run this long.
  std::optional<Duration> timeout;
};

struct ProcessOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
};

/// The cause of a failure that came after the program had started.
struct WatchFailed {};

/// Runs the program to its end. Fails only if it could not be started, with the `OsError`, or could
/// not be watched; how it ended is in the output.
Result<ProcessOutput> run_process(const ProcessSpec& spec);

/// Starts the program without input or output and does not wait for it.
Result<> spawn_detached(const std::vector<std::string>& argv);

}  // namespace corvel
