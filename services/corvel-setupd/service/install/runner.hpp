// The one way the installer runs a host tool: from an argument list, never through a shell unless
// the caller runs one itself, with /dev/null as its input.
//
// A capturing run hands back what the tool printed, whole, for the code to read. A logged run is a
// step that the operator watches: "==> LABEL" opens it in the event log, every line the tool
// writes on either output follows as it comes, and "<== LABEL done" closes it once the tool has
// succeeded. Output that is not UTF-8 is kept, each bad sequence read as U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/host_gate.hpp"
#include "corvel-base/process.hpp"

namespace corvel::setupd {

class EventLog;

struct CodeOutput {
  /// Absent when a signal ended the tool.
  std::optional<int> code;
  std::string out;
  std::string err;
};

using Arguments = std::vector<std::string>;
using Environment = std::vector<std::pair<std::string, std::string>>;

class Runner {
 public:
  explicit Runner(HostGate gate) : gate_(gate) {}

  /// Standard output when the tool exits 0; otherwise "PROGRAM ARGS failed (STATUS): STDERR".
  Result<std::string> run_output(std::string_view program, const Arguments& args) const;

  /// Fails only when the tool cannot be started.
  Result<CodeOutput> run_code_output(std::string_view program, const Arguments& args) const;

  /// Nothing when the tool exits 0; otherwise the failure quotes both of its outputs.
  Result<> run_quiet(std::string_view program, const Arguments& args) const;

  /// Runs the tool with NO_COLOR=1 and then `env` added to this process's environment. A fired
  /// `cancel` kills it.
  Result<> run_logged(EventLog& log, std::string_view label, std::string_view program,
                      const Arguments& args, const Environment& env = {},
                      std::optional<CancelToken> cancel = std::nullopt) const;

 private:
  HostGate gate_;
};

}  // namespace corvel::setupd
