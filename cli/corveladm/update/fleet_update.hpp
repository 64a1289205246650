// The whole-fleet update: this program, the in-cluster channel and its boot-service mirrors, the
// control-plane zone, the node agents and the sandbox runtime, brought to one channel revision in
// that order, and a verify table node by node at the end.
//
// Everything is read and checked before the one question is asked; nothing is undone when a later
// step fails. A run that swaps this program goes on in the new one, which plans again without
// asking or swapping a second time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corveladm/session/connection_options.hpp"
#include "corveladm/update/fleet_plan.hpp"

namespace corveladm::fleet_update {

inline constexpr std::string_view AGENT_REFRESH = "/opt/corvel/corvelagent/bin/corvelagent-refresh";
inline constexpr std::string_view RUNTIME_REFRESH =
    "/opt/corvel/corvelagent/bin/sandbox-runtime-refresh";

struct Opts {
  /// The only nodes whose agent is refreshed, by hostname or uuid.
  std::vector<std::string> cns;
  /// Nodes whose agent and sandbox runtime are left as they are.
  std::vector<std::string> holds;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<std::string> revision;
  ConnectionOptions connection;
  Scope scope;
  bool yes = false;
  bool force = false;
  bool check = false;
  bool dry_run = false;
};

/// Ends well also when the operator declines or nothing is to be done. A swap of this program
/// does not return: the process goes on as the new program.
Result<> run(const Opts& opts, Clock& clock);

}  // namespace corveladm::fleet_update
