/*
 * Chooses a time limit for a platform tool from its argument list and runs it through the process
 * runner. `tool_limit` looks in two tables, one keyed by program and first argument, the other by
 * the subcommand after a zone option, and falls back to `TOOL_ANSWERS`. `tool_spec` and
 * `zone_exec` both take their limit from it.
 */
#include "corveld-cn-platform/tool.hpp"

#include <string_view>

namespace corvel::cn_platform {
namespace {

struct SlowTool {
  std::string_view name;
  /// The first argument, or empty for every run of the tool.
  std::string_view first;
  Duration limit;
};

constexpr SlowTool SLOW_TOOLS[] = {
    {"zpool", "create", 10min},  {"zpool", "import", 10min},   {"zpool", "destroy", 10min},
    {"zfs", "create", 10min},    {"zfs", "destroy", 30min},    {"zfs", "receive", 2h},
    {"zfs", "send", 2h},         {"pelvo", "install", 30min},  {"pelvo", "delete", 10min},
    {"svcadm", "enable", 10min}, {"svcadm", "disable", 10min}, {"svccfg", "import", 10min},
    {"dumpadm", "", 10min},      {"quarn", "create", 30min},   {"quarn", "delete", 10min},
    {"smartctl", "", 5min},
};

/// `zoneadm -z NAME install` and its kin name the zone before the subcommand.
constexpr SlowTool SLOW_ZONE_STEPS[] = {
    {"zoneadm", "install", 30min},  {"zoneadm", "uninstall", 30min}, {"zoneadm", "clone", 30min},
    {"zoneadm", "boot", 10min},     {"zoneadm", "halt", 10min},      {"zoneadm", "reboot", 10min},
    {"zoneadm", "shutdown", 10min},
};

}  // namespace

Duration tool_limit(const std::vector<std::string>& argv) {
  if (argv.empty()) return TOOL_ANSWERS;
  const std::string_view program = argv[0];
  // Without a slash `rfind` gives npos, and adding 1 wraps it to 0, so the whole word is the name.
  const auto name = program.substr(program.rfind('/') + 1);
  const std::string_view first = argv.size() > 1 ? std::string_view(argv[1]) : "";
  for (const auto& tool : SLOW_TOOLS) {
    if (tool.name == name && (tool.first.empty() || tool.first == first)) return tool.limit;
  }
  // In `zoneadm -z web install` the subcommand is argv[3], which gives 30 minutes; the size check
  // keeps that index in range.
  if (argv.size() > 3 && (first == "-z" || first == "-u")) {
    for (const auto& step : SLOW_ZONE_STEPS) {
      if (step.name == name && step.first == argv[3]) return step.limit;
    }
  }
  return TOOL_ANSWERS;
}

ProcessSpec tool_spec(std::vector<std::string> argv) {
  // Taken before the move below empties `argv`.
  const Duration limit = tool_limit(argv);
  return {.argv = std::move(argv), .timeout = limit};
}

std::string limit_text(Duration limit) {
  const auto seconds = whole_seconds(limit);
  // Only whole minutes are worded as such: 300 seconds give "5 minutes", 90 stay "90 seconds".
  if (seconds >= 60 && seconds % 60 == 0)
    return fmt::format("{} minute{}", seconds / 60, seconds == 60 ? "" : "s");
  return fmt::format("{} second{}", seconds, seconds == 1 ? "" : "s");
}

std::vector<std::string> zlogin_args(std::string_view zone, std::vector<std::string> command) {
  command.insert(command.begin(), std::string(zone));
  return command;
}

Result<ProcessOutput> zone_exec(std::string_view zone, std::vector<std::string> command,
                                std::optional<Duration> limit) {
  // Measured on the bare command: once zlogin is in front, the tables would see zlogin as the
  // program and a slow tool would get only the default.
  const Duration own = tool_limit(command);
  auto argv = zlogin_args(zone, std::move(command));
  argv.insert(argv.begin(), std::string(ZLOGIN));
  return run_tool({.argv = std::move(argv), .timeout = limit.value_or(own)});
}

Result<ProcessOutput> run_tool(const ProcessSpec& spec) {
  return run_process(spec);
}

}  // namespace corvel::cn_platform
