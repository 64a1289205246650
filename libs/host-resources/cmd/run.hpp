// The one way the platform's tools are run: as children, from an argument list, never through a
// shell unless the caller runs one itself, with no input (they read end of file at once) and the
// caller's environment and working directory. A `Runner` is made from a `HostGate` only, so
// nothing here runs where host work is refused. Calls from many threads are independent.
//
// Every run is bounded: in time, by the limit of that tool (`cn_platform::tool_limit`; a logged
// step has at least two hours), and in what it keeps, by the process runner's caps. A tool that
// runs past its limit or prints more than a document's cap is stopped, and that is a failure,
// "PROGRAM ARGS ran longer than LIMIT and was stopped" or "PROGRAM ARGS printed more than N
// bytes and was stopped". A failure quotes at most the last 4 KiB of what the tool wrote.
//
// It speaks two dialects, each as the programs that use it have always worded it:
//
// - The resources' forms (`exec`, `run_cmd`, `run_cmd_stdout`, `cmd_ok`) log every run at DEBUG
//   under `host_resources::cmd` and word a failure "PROGRAM ARGS exited STATUS: STDERR".
// - The installer's forms log nothing of what a tool printed, which may be a secret, and word a
//   failure "PROGRAM ARGS failed (STATUS): OUTPUT". A capturing run (`run_output`,
//   `run_code_output`, `run_quiet`) hands back what the tool printed, whole, for the code to read.
//   A logged run (`run_logged`) is a step that the operator watches: "==> LABEL" opens it in a
//   `LineLog`, every line the tool writes on either output follows as it comes, and
//   "<== LABEL done" closes it once the tool has succeeded. Output that is not UTF-8 is kept, each
//   bad sequence read as U+FFFD.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"

namespace host_resources::cmd {

using corvel::ProcessOutput;
using corvel::Result;

using Arguments = std::vector<std::string>;
using Environment = std::vector<std::pair<std::string, std::string>>;

struct CodeOutput {
  /// Absent when a signal ended the tool.
  std::optional<int> code;
  std::string out;
  std::string err;
};

/// Where a logged run writes its lines, such as the installer's event log.
class LineLog {
 public:
  virtual ~LineLog() = default;
  /// One line as it stands; a tool's empty lines are not handed over.
  virtual void push_line(std::string_view line) = 0;
};

/// The cause of a failed run that was stopped at its time limit or its cap.
struct StoppedAtBound {};

class Runner {
 public:
  explicit Runner(corvel::HostGate gate) : gate_(gate) {}

  /// The gate it was built from, for the other host objects of the same work: a program opens the
  /// gate once.
  corvel::HostGate gate() const { return gate_; }

  /// A runner whose every limit is at most `most`.
  Runner bounded_by(corvel::Duration most) const;

  /// The output whatever the exit status. Fails when the program cannot be started or was
  /// stopped at a bound, under "spawn PROGRAM (run in the GZ)".
  Result<ProcessOutput> exec(std::string_view program, const std::vector<std::string>& args) const;

  /// Fails, too, on any status but success: "PROGRAM ARGS exited STATUS: STDERR", with standard
  /// error trimmed.
  Result<> run_cmd(std::string_view program, const std::vector<std::string>& args) const;

  /// As `run_cmd`; gives standard output as it was written, trailing line feed and all.
  Result<std::string> run_cmd_stdout(std::string_view program,
                                     const std::vector<std::string>& args) const;

  /// Whether it started and succeeded; a start failure is a plain false. A tool stopped at a bound
  /// has not answered, and that is an error.
  Result<bool> cmd_ok(std::string_view program, const std::vector<std::string>& args) const;

  /// Standard output when the tool exits 0; otherwise "PROGRAM ARGS failed (STATUS): STDERR".
  Result<std::string> run_output(std::string_view program, const Arguments& args) const;

  /// Fails only when the tool cannot be started or was stopped at a bound.
  Result<CodeOutput> run_code_output(std::string_view program, const Arguments& args) const;

  /// Nothing when the tool exits 0; otherwise the failure quotes both of its outputs.
  Result<> run_quiet(std::string_view program, const Arguments& args) const;

  /// Runs the tool with NO_COLOR=1 and then `env` added to this process's environment. A fired
  /// `cancel` kills it. Given `group_started`, the tool leads a process group of its own, whose id
  /// that hears as the tool starts, and a fired `cancel` ends the whole group.
  Result<> run_logged(LineLog& log, std::string_view label, std::string_view program,
                      const Arguments& args, const Environment& env = {},
                      std::optional<corvel::CancelToken> cancel = std::nullopt,
                      std::function<void(int)> group_started = {}) const;

 private:
  corvel::ProcessSpec spec_of(std::string_view program, const Arguments& args) const;
  Result<ProcessOutput> started(std::string_view program, const Arguments& args,
                                const corvel::ProcessSpec& spec) const;
  Result<ProcessOutput> captured(std::string_view program, const Arguments& args) const;

  corvel::HostGate gate_;
  std::optional<corvel::Duration> most_;
};

}  // namespace host_resources::cmd
