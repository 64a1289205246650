// The one way to run another program: from an argument list, never through a shell.
//
// Input is fed while both outputs are drained, so no amount of either can deadlock, and a child
// that closes its input early does no harm. Safe to call from many threads at once.
//
// A run ends when the child has exited and closed its outputs, when its time limit passes, or when
// its cancel token is fired from another thread. Every run names its limit, and what it keeps is
// bounded: each captured output by `max_kept`, each line by `max_line`. Only the child is
// signalled, never its group, unless it was started as the leader of a group of its own; a child
// that is not waited for is still reaped, so no run leaves a zombie behind.
//
// A child holds only its three standard descriptors, whatever else this process has open.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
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
  bool core_dumped = false;

  bool success() const { return code == 0; }

  /// "exit status: 1", "signal: 9 (SIGKILL)" or "signal: 11 (SIGSEGV) (core dumped)"; "running"
  /// for a child that was left running.
  std::string to_string() const;
};

/// Ends the runs that were given it, from any thread: each child gets SIGKILL and is reaped before
/// its `run_process` returns. Copies share one state; a token once fired stays fired, and a run
/// started with a fired token is killed at once.
class CancelToken {
 public:
  CancelToken();

  void cancel() const;
  bool cancelled() const;

  /// Readable once the token has fired; for a wait that the token must cut short.
  int fd() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// What happens to a child that is still running at its deadline.
enum class AtDeadline {
  Kill,   ///< SIGKILL, then reap it; the run returns once it is gone.
  Leave,  ///< Return at once; the child runs on, its outputs are drained and it is reaped later.
};

enum class Stream { Stdout, Stderr };

/// How long a run may take: as long as the slowest sound run of that program needs. It has no
/// default, so a run that names no limit does not compile; there is no run without one.
class TimeLimit {
 public:
  template <class Rep, class Period>
  constexpr TimeLimit(std::chrono::duration<Rep, Period> limit)  // NOLINT: a duration is a limit
      : limit_(std::chrono::duration_cast<Duration>(limit)) {}

  constexpr Duration get() const { return limit_; }

 private:
  Duration limit_;
};

/// The most bytes kept of each captured output, unless a run says otherwise.
constexpr size_t DEFAULT_MAX_KEPT = 8 << 20;
/// The longest line handed on, unless a run says otherwise.
constexpr size_t DEFAULT_MAX_LINE = 64 << 10;
/// Ends a line that was cut at `max_line`; the rest of that line, up to its line feed, is dropped.
constexpr std::string_view LINE_CUT_MARK = " [line cut]";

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

  /// Hears every captured line, without its line feed, as it arrives. A line longer than
  /// `max_line` is heard once, as soon as it reaches that length: its first `max_line` bytes and
  /// then `LINE_CUT_MARK`.
  std::function<void(Stream, std::string_view)> on_line;

  /// False for a long-lived child whose lines go only to `on_line`: the output then keeps nothing
  /// of them, and at most one unfinished line, however long the child runs.
  bool keep_output = true;

  /// The run ends when the child has run this long, as `at_deadline` says.
  TimeLimit timeout;
  AtDeadline at_deadline = AtDeadline::Kill;

  std::optional<CancelToken> cancel;

  /// Starts the child as the leader of a process group of its own, which what it starts joins. A
  /// kill at the deadline, at cancellation or past `max_kept` then ends the whole group.
  bool own_group = false;

  /// Hears the child's process id (with `own_group`, its group's too) once it has started, before
  /// the run reads a byte of it.
  std::function<void(int)> on_start;

  /// The most bytes kept of each captured output. Standard output past it ends the run: the child
  /// is killed and the output says `overflowed`. Standard error keeps only its last bytes. What is
  /// kept is the child's bytes as they came; only the lines handed to `on_line` are cut.
  size_t max_kept = DEFAULT_MAX_KEPT;

  /// The longest line handed to `on_line`, without its mark.
  size_t max_line = DEFAULT_MAX_LINE;
};

struct ProcessOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
  bool cancelled = false;
  /// Set with `timed_out` under `AtDeadline::Leave`; `status` is then unknown.
  bool left_running = false;
  /// Standard output passed `max_kept`, and the child was killed; `out` holds its first bytes.
  bool overflowed = false;
  /// Standard error passed `max_kept`; `err` holds its last bytes.
  bool err_truncated = false;
  /// A line passed `max_line` and was cut.
  bool line_cut = false;
};

/// The cause of a failure that came after the program had started.
struct WatchFailed {};

/// Runs the program to its end. Fails only if it could not be started, with the `OsError`, or could
/// not be watched; how it ended is in the output.
Result<ProcessOutput> run_process(const ProcessSpec& spec);

/// How many children left running at their deadline have not yet been reaped.
size_t children_left_running();

/// Starts the program without input or output and does not wait for it; it is reaped when it ends.
Result<> spawn_detached(const std::vector<std::string>& argv);

}  // namespace corvel
