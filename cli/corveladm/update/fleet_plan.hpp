// What a whole-fleet update covers, what it does with each node, the gates it passes before
// anything changes, and the rows of its verify table.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-channel/types.hpp"
#include "corveladm/release/fleet_nodes.hpp"
#include "corveladm/release/fleet_rows.hpp"
#include "corveladm/session/exec_one.hpp"
#include "corveladm/update/compat.hpp"

namespace corveladm::fleet_update {

using release::Disposition;
using release::FleetState;
using release::Node;
using release::ResultRow;
using Manifests = std::map<std::string, channel::ChannelManifest>;

inline constexpr std::string_view NO_MIRROR =
    "no active boot service with an address to update from";

struct Scope {
  bool cli = false;
  bool control_plane = false;
  bool agents = false;

  /// Nothing when the names are no fleet update and go the host-local way; an error when they
  /// mix fleet-wide and host-local components.
  static Result<std::optional<Scope>> from_components(const std::vector<std::string>& names);
};

/// One per node, in node order. A --cn or --hold text that names no node or several fails.
Result<std::vector<Disposition>> dispositions(const std::vector<Node>& nodes,
                                              const std::vector<std::string>& cns,
                                              const std::vector<std::string>& holds,
                                              const std::optional<std::string>& target_agent,
                                              Time now);

/// The fleet API versions of the platform image, and of the node agent; an empty list is none.
compat::Versions serves(const channel::ChannelManifest& manifest);
compat::Versions speaks(const channel::ChannelManifest& manifest);

/// Whether each node's sandbox runtime is to be refreshed.
std::vector<bool> runtime_needs(const std::vector<Node>& nodes,
                                const std::vector<Disposition>& dispositions, bool agents,
                                const std::optional<std::string>& target_runtime);

/// What the compatibility check knows of each node's agent; `declarations` are the revision
/// manifests by build stamp.
std::vector<compat::NodeAgent> node_agents(const std::vector<Node>& nodes,
                                           const std::vector<Disposition>& dispositions,
                                           const Manifests& declarations, bool refreshes_agents);

/// Prints the incompatibilities on standard error; refuses them unless `force`.
Result<> enforce(const compat::CompatReport& report, bool force);

/// The mirror the nodes update from when they have steps, after checking that they have one and
/// that a moving control plane follows the run's channel.
Result<std::optional<std::string>> preflight(const FleetState& fleet,
                                             const std::string& channel_url,
                                             const std::optional<std::string>& upstream,
                                             bool control_plane_moves, bool node_steps);

/// The nodes that have an admin address, as ssh targets.
std::vector<commands::ExecTarget> exec_targets(const std::vector<const Node*>& nodes);

std::string or_dash(const std::optional<std::string>& text);
std::string mirror_step_impact(bool needed, bool no_mirror, std::string_view impact);

/// Whether a mirror that serves `manifest` has what the run targets.
bool mirror_at_target(const channel::ChannelManifest& manifest,
                      const std::optional<std::string>& revision,
                      const std::optional<std::string>& target_agent);

/// What the run planned and did, for the verify table.
struct Planned {
  const std::vector<Node>& nodes;
  const std::vector<Disposition>& dispositions;
  const std::optional<std::string>& target_agent;
  bool refreshed_agents = false;
  const std::vector<Uuid>& refreshed;
};

inline constexpr Duration VERIFY_POLL = 5s;
inline constexpr Duration VERIFY_PATIENCE = 180s;

/// The fleet as `read` gives it once every refreshed node reports `target`, or as it last read
/// after `VERIFY_PATIENCE`: the end of the wait is no error, since the verify rows tell who is
/// short.
Result<FleetState> wait_for_target(const std::function<Result<FleetState>()>& read,
                                   const std::vector<Uuid>& refreshed,
                                   const std::optional<std::string>& target, Clock& clock);

/// One row per node of the fleet as read after the run; a refreshed node that did not reach the
/// target, or went offline, adds a line to `failures`.
std::vector<ResultRow> verify_rows(const Planned& planned, const std::vector<Node>& after, Time now,
                                   std::vector<std::string>& failures);

}  // namespace corveladm::fleet_update
