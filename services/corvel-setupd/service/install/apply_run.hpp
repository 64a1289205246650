// The install run: started once an install is approved (or retried, or resumed after the storage
// restart), it ends a genesis that an earlier run left running, saves the approved answers of a new
// approval, checks the clock, and then either carries out the storage phase, which ends with the
// restart, or installs the control plane with the child `corveladm setup apply` and hands over its
// credentials, sets the state and reports; only then, and only when the credentials were kept, is
// the install marked `complete`. It reports everything through the event log and the install
// state, and posts a report to the callback URL that an unattended install named.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-setupd/service/events.hpp"
#include "corvel-setupd/service/install/apply_config.hpp"
#include "corvel-setupd/service/install/clock_check.hpp"
#include "corvel-setupd/service/runner.hpp"
#include "corvel-setupd/service/storage/host_inputs.hpp"

namespace corvel::setupd::apply {

struct RunInputs {
  ApplyConfig config;
  config::Answers answers;
  config::Facts facts;
  /// Only an approval in this process has them: a retried or resumed run cannot build pools.
  std::optional<storage::HostInputs> host;
  bool accept_insecure_issuer = false;
  /// The answers were read from the state directory (a retry, a resume): they stay as they are.
  bool saved_answers = false;
};

/// Runs the install to its outcome and its report. Never fails: a failure is the event log's last
/// lines and the state `failed`.
void run(const std::shared_ptr<EventLog>& log, const Runner& runner, RunInputs inputs,
         const clock_check::TimeSource& time = clock_check::system_time());

/// The same on a thread of its own, which nobody waits for. When the system gives no thread, the
/// log says so and the state is `failed`, as for any other failure.
void start(std::shared_ptr<EventLog> log, Runner runner, RunInputs inputs);

/// The command line of the child that installs the control plane.
std::vector<std::string> child_arguments(const ApplyConfig& config, bool accept_insecure_issuer);

enum class CorveladmInstall { InPlace, LeftAlone };

/// Puts `source` at `target` by renaming a full copy there, unless a file is there already.
Result<CorveladmInstall> install_corveladm(const Path& source, const Path& target);

/// Installs corveladm, keeps the credentials and tells where the console is. Never fails; says
/// whether the credentials were kept.
bool announce_completion(EventLog& log, const ApplyConfig& config, const Runner& runner);

}  // namespace corvel::setupd::apply
