/*
 * Turns a program and its arguments into a bounded child process and its outcome into a result.
 * `spec_of` sets the command and time limit, `started` runs it and makes a stop at a bound an
 * error, and `exec` and `captured` add the context of their dialect. The public capturing forms
 * then differ mainly in how they judge the exit status and word a failure. `run_logged` uses
 * `spec_of` but runs the tool itself, since its output goes line by line to a `LineLog`. Running
 * changes nothing in the `Runner`, whose only state is the gate and an optional ceiling on time.
 */
#include "host-resources/cmd/run.hpp"

#include <algorithm>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-cn-platform/tool.hpp"

namespace host_resources::cmd {
namespace {

using corvel::LogLevel;
using namespace std::chrono_literals;

constexpr corvel::Logger LOG{"host_resources::cmd"};

/// A logged step is a stage of an install that the operator watches, such as copying the images.
constexpr corvel::Duration LOGGED_STEP = 2h;

/// Of what a tool wrote, a failure quotes at most the last bytes.
constexpr size_t MOST_QUOTED = 4 << 10;

std::string logged(std::string_view bytes) {
  return std::string(corvel::trim_end(corvel::from_utf8_lossy(bytes)));
}

std::string quoted(std::string_view bytes) {
  // The `min` keeps the offset from wrapping below zero: 5000 bytes are quoted from offset 904,
  // 100 bytes from 0. The cut may split a UTF-8 character, so the repair comes after it.
  return corvel::from_utf8_lossy(bytes.substr(bytes.size() - std::min(bytes.size(), MOST_QUOTED)));
}

// `output` is quoted as given, so the caller picks the stream and shortens it first. The arguments
// are joined by plain spaces, so the message does not show where one that contains a space ends.
corvel::Error failed(std::string_view program, const Arguments& args,
                     const corvel::ExitStatus& status, std::string_view output) {
  return corvel::Error(fmt::format("{} {} failed ({}): {}", program, corvel::join(args, " "),
                                   status.to_string(), output));
}

}  // namespace

corvel::ProcessSpec Runner::spec_of(std::string_view program, const Arguments& args) const {
  std::vector<std::string> argv{std::string(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto spec = corvel::cn_platform::tool_spec(std::move(argv));
  // The ceiling only lowers a limit: with a tool limit of ten minutes, a ceiling of one hour
  // changes nothing and one of one minute gives one minute.
  if (most_) spec.timeout = std::min(spec.timeout.get(), *most_);
  return spec;
}

// Takes the finished spec so that the messages name the limits this run really had. Both stops
// carry `StoppedAtBound`, by which `cmd_ok` tells them from a tool that never started; other
// errors of `run_tool` pass through unchanged.
Result<ProcessOutput> Runner::started(std::string_view program, const Arguments& args,
                                      const corvel::ProcessSpec& spec) const {
  auto output = TRY(corvel::cn_platform::run_tool(spec));
  if (output.timed_out) {
    return corvel::Error::of(
        StoppedAtBound{},
        fmt::format("{} {} ran longer than {} and was stopped", program, corvel::join(args, " "),
                    corvel::cn_platform::limit_text(spec.timeout.get())));
  }
  if (output.overflowed) {
    return corvel::Error::of(
        StoppedAtBound{}, fmt::format("{} {} printed more than {} bytes and was stopped", program,
                                      corvel::join(args, " "), spec.max_kept));
  }
  return output;
}

Runner Runner::bounded_by(corvel::Duration most) const {
  Runner bounded = *this;
  // Repeated calls can only tighten: ten minutes and then one hour stays at ten minutes. The
  // change is made to a copy, so the original runner keeps its own limits.
  bounded.most_ = std::min(most, most_.value_or(most));
  return bounded;
}

Result<ProcessOutput> Runner::exec(std::string_view program,
                                   const std::vector<std::string>& args) const {
  // Asked once, so one answer governs all the lines of a run, and the arguments are not joined
  // when nobody reads them.
  const bool debug = LOG.enabled(LogLevel::Debug);
  if (debug) LOG.debug("exec: {} {}", program, corvel::join(args, " "));

  // This context also goes on top of a stop at a bound; `cmd_ok` depends on `find` still reaching
  // `StoppedAtBound` beneath it.
  auto output = TRY(
      started(program, args, spec_of(program, args)).context("spawn {} (run in the GZ)", program));

  if (debug) {
    LOG.debug("{} exit: {}", program, output.status);
    if (!output.out.empty()) LOG.debug("{} stdout: {}", program, logged(output.out));
    if (!output.err.empty()) LOG.debug("{} stderr: {}", program, logged(output.err));
  }
  return output;
}

Result<> Runner::run_cmd(std::string_view program, const std::vector<std::string>& args) const {
  // Going through `run_cmd_stdout` keeps the failure wording of the two forms the same; the output
  // is dropped.
  TRY(run_cmd_stdout(program, args));
  return {};
}

Result<std::string> Runner::run_cmd_stdout(std::string_view program,
                                           const std::vector<std::string>& args) const {
  const auto output = TRY(exec(program, args));
  if (!output.status.success()) {
    return corvel::fail("{} {} exited {}: {}", program, corvel::join(args, " "), output.status,
                        corvel::trim(quoted(output.err)));
  }
  return corvel::from_utf8_lossy(output.out);
}

Result<bool> Runner::cmd_ok(std::string_view program, const std::vector<std::string>& args) const {
  // There are three outcomes: an exit status gives true or false, a stop at a bound is passed on
  // as an error, and any other failure of `exec` becomes false. The bound must be tested before
  // that last return, or a hung tool would read as a plain no.
  const auto output = exec(program, args);
  if (output) return output->status.success();
  if (output.error().find<StoppedAtBound>()) return output.error();
  return false;
}

/// The installer's capturing run: nothing of it is logged.
Result<ProcessOutput> Runner::captured(std::string_view program, const Arguments& args) const {
  auto output = started(program, args, spec_of(program, args));
  if (!output) return output.error().context(fmt::format("start {}", program));
  return output;
}

Result<std::string> Runner::run_output(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  if (!output.status.success()) return failed(program, args, output.status, quoted(output.err));
  return corvel::from_utf8_lossy(output.out);
}

Result<CodeOutput> Runner::run_code_output(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  // A status other than 0 is no failure here, so the caller has to look at `code`. The outputs are
  // handed over without the cut that `quoted` makes.
  return CodeOutput{.code = output.status.code,
                    .out = corvel::from_utf8_lossy(output.out),
                    .err = corvel::from_utf8_lossy(output.err)};
}

Result<> Runner::run_quiet(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  if (!output.status.success()) {
    // Each stream is cut on its own, so up to 4 KiB of both can appear, standard output first
    // whatever order the tool wrote them in.
    return failed(program, args, output.status, quoted(output.out) + quoted(output.err));
  }
  return {};
}

Result<> Runner::run_logged(LineLog& log, std::string_view label, std::string_view program,
                            const Arguments& args, const Environment& env,
                            std::optional<corvel::CancelToken> cancel,
                            std::function<void(int)> group_started) const {
  log.push_line(fmt::format("==> {}", label));

  corvel::ProcessSpec spec = spec_of(program, args);
  spec.env.emplace_back("NO_COLOR", "1");
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  // The lines go to the log as they come, so nothing is gathered for the result, and the failures
  // below quote no output.
  spec.keep_output = false;
  // `spec_of` may already have lowered the limit to the ceiling, and this `max` can raise it
  // again, so the ceiling is applied a second time. A tool limit of ten minutes becomes two hours,
  // or thirty minutes under a ceiling of thirty.
  const auto step = std::max(spec.timeout.get(), LOGGED_STEP);
  spec.timeout = std::min(step, most_.value_or(step));
  spec.cancel = std::move(cancel);
  // Must be read before the next line moves `group_started` away, after which its state is
  // unspecified.
  spec.own_group = static_cast<bool>(group_started);
  spec.on_start = std::move(group_started);
  // Each output is read on its own, so the lines of one stream keep their order; a line that is
  // not UTF-8 is repaired rather than ending the reading, which would leave the tool writing to a
  // closed pipe. A line longer than the runner's `max_line` comes cut and marked.
  spec.on_line = [&log](corvel::Stream, std::string_view line) {
    // Drops the carriage return of a CRLF ending before the test for emptiness, so a line of "\r"
    // alone is skipped too.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) log.push_line(corvel::from_utf8_lossy(line));
  };

  const auto output = corvel::cn_platform::run_tool(spec);
  if (!output) {
    // A `WatchFailed` is reported as a failed wait, not a failed start, and is also written to the
    // log, where the operator sees why the lines stop.
    if (output.error().find<corvel::WatchFailed>()) {
      log.push_line(fmt::format("(output unreadable: {})", output.error().joined()));
      return output.error().context(fmt::format("wait for {}", program));
    }
    return output.error().context(fmt::format("start {}", program));
  }
  if (output->timed_out)
    return corvel::fail("{} ran longer than {} and was stopped", label,
                        corvel::cn_platform::limit_text(spec.timeout.get()));
  if (!output->status.success())
    return corvel::fail("{} failed ({})", label, output->status.to_string());
  log.push_line(fmt::format("<== {} done", label));
  return {};
}

}  // namespace host_resources::cmd
