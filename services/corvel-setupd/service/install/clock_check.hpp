// This machine's clock, as an install needs it: checked against a time server and set from it
// before anything is downloaded, and a hint when a failed install shows that it was wrong.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-setupd/service/events.hpp"

namespace corvel::setupd::clock_check {

/// The instruction for a failed install whose lines show a certificate refused as expired or not
/// yet valid.
std::optional<std::string> failure_note(const std::vector<std::string>& lines);

/// The build time of the running system from the kernel's version text ("joyent_20250101T000000Z"),
/// in seconds since 1970.
std::optional<double> platform_built(std::string_view version);

/// How the check reads and sets this machine's time; the system's unless a test steers it.
struct TimeSource {
  std::function<double()> now;
  std::function<Result<>(double)> set;
  /// The kernel's version text.
  std::function<std::string()> version;
};
TimeSource system_time();

/// Asks the answers' time servers (or the built-in default) for the time, one query each until
/// one answers, and sets the clock from it when it is more than a minute off. Only writes lines.
void sync(EventLog& log, const config::Answers& answers, const TimeSource& time = system_time());

}  // namespace corvel::setupd::clock_check
