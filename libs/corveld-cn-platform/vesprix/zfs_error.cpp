/*
 * Turns a `ZfsError` into text and carries it in and out of the general `Error`. `zfs_failure`
 * wraps one alternative, `zfs_error_in` finds it again further up, and `message` words it by the
 * alternative held.
 */
#include "corveld-cn-platform/vesprix/zfs_error.hpp"

#include "corvel-base/number.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-cn-platform/tool_failure.hpp"

namespace corvel::cn_platform {
namespace {}  // namespace

// Picks the largest unit that the duration reaches, boundaries included: 1000 ms is shown in
// seconds, 999 ms stays in milliseconds, and 1500 ns becomes "1.5µs". Zero and negative durations
// pass every test and come out in nanoseconds.
std::string short_duration(Duration duration) {
  const auto nanoseconds = static_cast<double>(duration.count());
  if (duration >= std::chrono::seconds(1)) return plain_decimal(nanoseconds / 1e9) + "s";
  if (duration >= std::chrono::milliseconds(1)) return plain_decimal(nanoseconds / 1e6) + "ms";
  if (duration >= std::chrono::microseconds(1)) return plain_decimal(nanoseconds / 1e3) + "µs";
  return fmt::format("{}ns", duration.count());
}

// The visitor has no catch-all, so a new alternative of `Kind` does not compile until it is given
// its text here.
std::string ZfsError::message() const {
  return std::visit(
      record::Overloaded{
          [](const Spawn& e) { return spawn_failure_text(e.program, e.source); },
          [](const Exit& e) { return exit_failure_text(e.program, e.exit_status, e.stderr_text); },
          [](const Parse& e) { return fmt::format("unexpected output format: {}", e.detail); },
          [](const Timeout& e) {
            return fmt::format("{} did not finish within {}", e.command_name,
                               short_duration(e.time_limit));
          },
          [](const GaveUp& e) {
            return fmt::format("{} was killed when its caller gave up; it exited with status {}",
                               shown_path(e.program), e.exit_status.to_string());
          },
          [](const NotRun& e) {
            return fmt::format("{} was not run: the one killed before it has not exited",
                               e.command_name);
          },
      },
      kind);
}

Error zfs_failure(ZfsError::Kind kind) {
  return Error::of(ZfsError{std::move(kind)});
}

const ZfsError* zfs_error_in(const Error& error) {
  return error.find<ZfsError>();
}

}  // namespace corvel::cn_platform
