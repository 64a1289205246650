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

corvel::ProcessSpec spec_of(std::string_view program, const Arguments& args) {
  corvel::ProcessSpec spec;
  spec.argv.emplace_back(program);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  return spec;
}

/// The installer's capturing run: nothing of it is logged.
Result<ProcessOutput> captured(std::string_view program, const Arguments& args) {
  auto output = corvel::run_process(spec_of(program, args));
  if (!output) return output.error().context(fmt::format("start {}", program));
  return output;
}

corvel::Error failed(std::string_view program, const Arguments& args,
                     const corvel::ExitStatus& status, std::string_view output) {
  return corvel::Error(fmt::format("{} {} failed ({}): {}", program, corvel::join(args, " "),
                                   status.to_string(), output));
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

Result<std::string> Runner::run_output(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  if (!output.status.success())
    return failed(program, args, output.status, corvel::from_utf8_lossy(output.err));
  return corvel::from_utf8_lossy(output.out);
}

Result<CodeOutput> Runner::run_code_output(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  return CodeOutput{.code = output.status.code,
                    .out = corvel::from_utf8_lossy(output.out),
                    .err = corvel::from_utf8_lossy(output.err)};
}

Result<> Runner::run_quiet(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  if (!output.status.success()) {
    return failed(program, args, output.status,
                  corvel::from_utf8_lossy(output.out) + corvel::from_utf8_lossy(output.err));
  }
  return {};
}

Result<> Runner::run_logged(LineLog& log, std::string_view label, std::string_view program,
                            const Arguments& args, const Environment& env,
                            std::optional<corvel::CancelToken> cancel) const {
  log.push_line(fmt::format("==> {}", label));

  corvel::ProcessSpec spec = spec_of(program, args);
  spec.env.emplace_back("NO_COLOR", "1");
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  spec.keep_output = false;
  spec.cancel = std::move(cancel);
  // Each output is read on its own, so the lines of one stream keep their order; a line that is
  // not UTF-8 is repaired rather than ending the reading, which would leave the tool writing to a
  // closed pipe.
  spec.on_line = [&log](corvel::Stream, std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) log.push_line(corvel::from_utf8_lossy(line));
  };

  const auto output = corvel::run_process(spec);
  if (!output) {
    if (output.error().find<corvel::WatchFailed>()) {
      log.push_line(fmt::format("(output unreadable: {})", output.error().joined()));
      return output.error().context(fmt::format("wait for {}", program));
    }
    return output.error().context(fmt::format("start {}", program));
  }
  if (!output->status.success())
    return corvel::fail("{} failed ({})", label, output->status.to_string());
  log.push_line(fmt::format("<== {} done", label));
  return {};
}

}  // namespace host_resources::cmd
