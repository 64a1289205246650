#include "corvel-setupd/service/install/runner.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-setupd/service/install/events.hpp"

namespace corvel::setupd {
namespace {

ProcessSpec spec_of(std::string_view program, const Arguments& args) {
  ProcessSpec spec;
  spec.argv.emplace_back(program);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  return spec;
}

Result<ProcessOutput> captured(std::string_view program, const Arguments& args) {
  auto output = run_process(spec_of(program, args));
  if (!output) return output.error().context(fmt::format("start {}", program));
  return output;
}

std::string failure(std::string_view program, const Arguments& args, const ExitStatus& status,
                    std::string_view output) {
  return fmt::format("{} {} failed ({}): {}", program, join(args, " "), status.to_string(), output);
}

}  // namespace

Result<std::string> Runner::run_output(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  if (!output.status.success())
    return Error(failure(program, args, output.status, from_utf8_lossy(output.err)));
  return from_utf8_lossy(output.out);
}

Result<CodeOutput> Runner::run_code_output(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  return CodeOutput{.code = output.status.code,
                    .out = from_utf8_lossy(output.out),
                    .err = from_utf8_lossy(output.err)};
}

Result<> Runner::run_quiet(std::string_view program, const Arguments& args) const {
  const auto output = TRY(captured(program, args));
  if (!output.status.success()) {
    return Error(failure(program, args, output.status,
                         from_utf8_lossy(output.out) + from_utf8_lossy(output.err)));
  }
  return {};
}

Result<> Runner::run_logged(EventLog& log, std::string_view label, std::string_view program,
                            const Arguments& args, const Environment& env,
                            std::optional<CancelToken> cancel) const {
  log.push_line(fmt::format("==> {}", label));

  ProcessSpec spec = spec_of(program, args);
  spec.env.emplace_back("NO_COLOR", "1");
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  spec.keep_output = false;
  spec.cancel = std::move(cancel);
  // Each output is read on its own, so the lines of one stream keep their order; a line that is
  // not UTF-8 is repaired rather than ending the reading, which would leave the tool writing to a
  // closed pipe.
  spec.on_line = [&log](Stream, std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    log.push(from_utf8_lossy(line));
  };

  const auto output = run_process(spec);
  if (!output) {
    if (output.error().find<WatchFailed>()) {
      log.push_line(fmt::format("(output unreadable: {})", output.error().joined()));
      return output.error().context(fmt::format("wait for {}", program));
    }
    return output.error().context(fmt::format("start {}", program));
  }
  if (!output->status.success()) return fail("{} failed ({})", label, output->status.to_string());
  log.push_line(fmt::format("<== {} done", label));
  return {};
}

}  // namespace corvel::setupd
