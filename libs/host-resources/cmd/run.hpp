// The one way the host's resources are changed: by running the platform's tools as children.
//
// Each call starts a program with its arguments, with no shell, no input (it reads end of file at
// once) and the caller's environment and working directory, then waits for it without a time-out
// and keeps all it wrote. Every run is logged at DEBUG under `host_resources::cmd`. A `Runner` is
// made from a `HostGate` only, so nothing here runs where host work is refused. Calls from many
// threads are independent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"

namespace host_resources::cmd {

using corvel::ProcessOutput;
using corvel::Result;

class Runner {
 public:
  explicit Runner(corvel::HostGate gate) : gate_(gate) {}

  /// The output whatever the exit status. Fails only when the program cannot be started, under
  /// "spawn PROGRAM (run in the GZ)".
  Result<ProcessOutput> exec(std::string_view program, const std::vector<std::string>& args) const;

  /// Fails, too, on any status but success: "PROGRAM ARGS exited STATUS: STDERR", with standard
  /// error trimmed.
  Result<> run_cmd(std::string_view program, const std::vector<std::string>& args) const;

  /// As `run_cmd`; gives standard output as it was written, trailing line feed and all.
  Result<std::string> run_cmd_stdout(std::string_view program,
                                     const std::vector<std::string>& args) const;

  /// Whether it started and succeeded; a start failure is a plain false.
  bool cmd_ok(std::string_view program, const std::vector<std::string>& args) const;

 private:
  // Held only as the proof that this process may change the host.
  [[maybe_unused]] corvel::HostGate gate_;
};

}  // namespace host_resources::cmd
