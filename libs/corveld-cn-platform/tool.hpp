// The one way a program of ours starts a platform tool: the process runner, with the time limit
// the tool's slowest sound run needs and the caps the runner keeps to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/process.hpp"
#include "corvel-base/time.hpp"

namespace corvel::cn_platform {

/// The longest a sound run of `argv` takes on a large node: the slow tools by name and first
/// argument (`zpool create`, `pelvo install`, a zone's install), and `TOOL_ANSWERS` for the rest.
Duration tool_limit(const std::vector<std::string>& argv);

/// Every tool not known to be slow answers within this.
constexpr Duration TOOL_ANSWERS = std::chrono::minutes(2);

/// A spec for `argv` under its limit; the caller adds input, sinks, caps and cancellation.
ProcessSpec tool_spec(std::vector<std::string> argv);

/// A limit as a failure words it: "5 minutes", "1 second", "90 seconds".
std::string limit_text(Duration limit);

/// The arguments of `zlogin` that run `command` in `zone`, a zone of the global zone they run in:
/// the one way a program of ours enters a zone. zlogin hands its words to the zone's shell, so the
/// caller quotes any word from outside.
std::vector<std::string> zlogin_args(std::string_view zone, std::vector<std::string> command);

/// Runs `command` in `zone`, a zone of the global zone this program runs in, through zlogin: the
/// way into a zone here for the programs below corveladm, whose `zone_exec` words the same call for
/// a node's zones over ssh. The time limit is `limit`, else the command's own (`tool_limit`); the
/// caps are the runner's. zlogin hands its words to the zone's shell: quote any from outside.
inline constexpr std::string_view ZLOGIN = "/usr/sbin/zlogin";
Result<ProcessOutput> zone_exec(std::string_view zone, std::vector<std::string> command,
                                std::optional<Duration> limit = std::nullopt);

/// Runs a platform tool, as `run_process` does.
Result<ProcessOutput> run_tool(const ProcessSpec& spec);

}  // namespace corvel::cn_platform
