#include "host-resources/cmd/run.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace host_resources::cmd {
namespace {

using corvel::LogLevel;

constexpr corvel::Logger LOG{"host_resources::cmd"};

std::string logged(std::string_view bytes) {
  return std::string(corvel::trim_end(corvel::from_utf8_lossy(bytes)));
}

}  // namespace

Result<ProcessOutput> Runner::exec(std::string_view program,
                                   const std::vector<std::string>& args) const {
  const bool debug = LOG.enabled(LogLevel::Debug);
  if (debug) LOG.debug("exec: {} {}", program, corvel::join(args, " "));

  std::vector<std::string> argv{std::string(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto output = TRY(
      corvel::run_process({.argv = std::move(argv)}).context("spawn {} (run in the GZ)", program));

  if (debug) {
    LOG.debug("{} exit: {}", program, output.status);
    if (!output.out.empty()) LOG.debug("{} stdout: {}", program, logged(output.out));
    if (!output.err.empty()) LOG.debug("{} stderr: {}", program, logged(output.err));
  }
  return output;
}

Result<> Runner::run_cmd(std::string_view program, const std::vector<std::string>& args) const {
  TRY(run_cmd_stdout(program, args));
  return {};
}

Result<std::string> Runner::run_cmd_stdout(std::string_view program,
                                           const std::vector<std::string>& args) const {
  const auto output = TRY(exec(program, args));
  if (!output.status.success()) {
    return corvel::fail("{} {} exited {}: {}", program, corvel::join(args, " "), output.status,
                        corvel::trim(corvel::from_utf8_lossy(output.err)));
  }
  return corvel::from_utf8_lossy(output.out);
}

bool Runner::cmd_ok(std::string_view program, const std::vector<std::string>& args) const {
  const auto output = exec(program, args);
  return output && output->status.success();
}

}  // namespace host_resources::cmd
