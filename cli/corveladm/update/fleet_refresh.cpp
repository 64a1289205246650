/*
 * Runs one command line on each target over ssh through a bounded fan-out and folds the outcomes
 * into a single result. Each worker prints its node's line and files the node as succeeded or
 * failed under one lock, so the printed lines and both lists follow the order of finishing.
 */
#include "corveladm/update/fleet_refresh.hpp"

#include <mutex>

#include "corvel-base/fan_out.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/session/zone_exec.hpp"

namespace corveladm::fleet_refresh {
namespace {

/// Why a node that did not exit 0 failed.
std::string reason(const commands::CnExecOutcome& outcome) {
  // A timeout is named as such whatever else the outcome carries; the exit code is read last, when
  // neither a timeout nor an error explains the failure.
  if (outcome.timed_out) return fmt::format("timed out after {}s", NODE_TIMEOUT_SECS);
  if (outcome.error) return *outcome.error;
  return fmt::format("exit {}: {}",
                     outcome.exit_code ? std::to_string(*outcome.exit_code) : std::string("?"),
                     scrub(last_nonblank_line(outcome.err)));
}

}  // namespace

// The result points into `text`, which must outlive it. "done\r\n\n" gives "done".
std::string_view last_nonblank_line(std::string_view text) {
  std::string_view last;
  for (auto line : split(text, "\n")) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!trim(line).empty()) last = line;
  }
  return last;
}

Refreshed run_on_nodes(std::vector<commands::ExecTarget> targets, const std::string& script,
                       const std::string& argument) {
  const commands::RemoteCommand remote{.line = fmt::format("{} {}", script, sh_escape(argument)),
                                       .timeout_secs = NODE_TIMEOUT_SECS};
  Refreshed refreshed;
  std::mutex mutex;
  const auto refresh_one = [&](size_t index) {
    // Called before the lock is taken, so the nodes run side by side and only the reporting is
    // serialized.
    const auto outcome = commands::exec_one_cn(targets[index], remote);

    // Reported as the nodes finish; the lock keeps each line whole.
    const std::lock_guard lock(mutex);
    if (outcome.succeeded()) {
      println("  {}: {}", outcome.hostname, scrub(last_nonblank_line(outcome.out)));
      refreshed.succeeded.push_back(targets[index].server_uuid);
    } else {
      const auto why = reason(outcome);
      println("  {}: FAILED {}", outcome.hostname, why);
      refreshed.failures.push_back(fmt::format("{}: {}", outcome.hostname, why));
    }
  };
  for (const auto& ending : run_bounded(targets.size(), AT_ONCE, refresh_one)) {
    if (!ending) refreshed.failures.emplace_back("a node refresh task panicked");
  }
  return refreshed;
}

}  // namespace corveladm::fleet_refresh
