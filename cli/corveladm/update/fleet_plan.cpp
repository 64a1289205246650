/*
 * Holds the decisions of a fleet-wide update, from reading its names to judging its outcome. The
 * names give a scope, and each node gets a disposition, from which the runtime needs and the input
 * of the compatibility check are worked out. `enforce` and `preflight` can refuse the plan.
 * `wait_for_target` then rereads the fleet until the refreshed nodes report the target, and
 * `verify_rows` sets what it sees against the plan. Nodes and dispositions are paired by index
 * throughout, so neither list may be reordered or filtered alone.
 */
#include "corveladm/update/fleet_plan.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/update/components.hpp"

namespace corveladm::fleet_update {

namespace {

// `side` picks which of the two lists to read. An empty list is turned into an absent one, so the
// compatibility check warns about a missing declaration instead of finding a mismatch.
compat::Versions declared(const std::optional<channel::FleetApiCompat>& fleet_api,
                          std::vector<std::string> channel::FleetApiCompat::* side) {
  if (!fleet_api || ((*fleet_api).*side).empty()) return std::nullopt;
  return (*fleet_api).*side;
}

// Failure goes out through `failed`, and the empty set returned with it does not show it, so a
// caller must test `failed` before using the set. Two references to the same node leave one entry.
std::set<Uuid> uuids_of(std::string_view label, const std::vector<std::string>& references,
                        const std::vector<Node>& nodes, Result<>& failed) {
  std::set<Uuid> uuids;
  auto resolved = release::resolve_refs(label, references, nodes);
  if (!resolved) {
    failed = std::move(resolved).error();
    return uuids;
  }
  for (const auto& node : *resolved) uuids.insert(node.server_uuid);
  return uuids;
}

}  // namespace

Result<std::optional<Scope>> Scope::from_components(const std::vector<std::string>& names) {
  // Three outcomes: an error for a list that mixes fleet names with others, nothing for a list
  // that is no fleet update, and otherwise a scope.
  if (!TRY(update::names_fleet_scope(names))) return std::nullopt;
  if (names.empty()) return Scope{.cli = true, .control_plane = true, .agents = true};
  const auto named = [&](std::initializer_list<std::string_view> any) {
    return std::ranges::any_of(
        names, [&](const auto& name) { return std::ranges::find(any, name) != any.end(); });
  };
  // Once names are given, only the named parts are in scope: {"agents"} leaves the program and the
  // control plane alone, and "corveladm" must be named to be included.
  return Scope{.cli = named({"corveladm"}),
               .control_plane = named({"corveld", "adminui", "control-plane"}),
               .agents = named({"agents"})};
}

Result<std::vector<Disposition>> dispositions(const std::vector<Node>& nodes,
                                              const std::vector<std::string>& cns,
                                              const std::vector<std::string>& holds,
                                              const std::optional<std::string>& target_agent,
                                              Time now) {
  Result<> failed;
  const auto selected = uuids_of("--cn", cns, nodes, failed);
  // Checked before the holds are resolved, so that a bad `--cn` is reported first and is not
  // overwritten.
  TRY(std::move(failed));
  const auto held = uuids_of("--hold", holds, nodes, failed);
  TRY(std::move(failed));
  std::vector<Disposition> each;
  each.reserve(nodes.size());
  // One entry for each node, in the order of `nodes`; the functions below depend on that. All
  // nodes are judged at the same `now`.
  for (const auto& node : nodes) {
    each.push_back(release::disposition(node, selected, held, now, target_agent));
  }
  return each;
}

compat::Versions serves(const channel::ChannelManifest& manifest) {
  const auto image = manifest.images.find("corvel-platform");
  // A channel without the platform image gives the same answer as an image that declares nothing.
  if (image == manifest.images.end()) return std::nullopt;
  return declared(image->second.fleet_api, &channel::FleetApiCompat::serves);
}

compat::Versions speaks(const channel::ChannelManifest& manifest) {
  const auto agent = manifest.agents.find("corvelagent");
  if (agent == manifest.agents.end()) return std::nullopt;
  return declared(agent->second.fleet_api, &channel::FleetApiCompat::speaks);
}

std::vector<bool> runtime_needs(const std::vector<Node>& nodes,
                                const std::vector<Disposition>& dispositions, bool agents,
                                const std::optional<std::string>& target_runtime) {
  std::vector<bool> needs;
  needs.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    // The comparison relies on the order of the enumerators: everything up to and including
    // `Current` qualifies, so a node whose agent needs no refresh can still need the runtime.
    // Without a target runtime, or on a node with neither sandbox admission nor a sandbox runtime,
    // the answer is false.
    needs.push_back(agents && dispositions[i] <= Disposition::Current && target_runtime &&
                    (node.sandbox_admission || node.sandbox_runtime) &&
                    node.sandbox_release != target_runtime);
  }
  return needs;
}

std::vector<compat::NodeAgent> node_agents(const std::vector<Node>& nodes,
                                           const std::vector<Disposition>& dispositions,
                                           const Manifests& declarations, bool refreshes_agents) {
  std::vector<compat::NodeAgent> agents;
  agents.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    // What the node itself reports comes first. Only without it is the manifest stored under the
    // agent's stamp asked, and if that is not there either, the versions stay absent and end in a
    // warning.
    compat::Versions versions = node.fleet_api;
    if (!versions && node.agent_stamp) {
      const auto manifest = declarations.find(*node.agent_stamp);
      if (manifest != declarations.end()) versions = speaks(manifest->second);
    }
    // `speaks` is about the agent running now, not the target. A node that is already current is
    // not in the run, even when agents are refreshed.
    agents.push_back({.node = node.hostname,
                      .speaks = std::move(versions),
                      .in_run = refreshes_agents && dispositions[i] == Disposition::Update});
  }
  return agents;
}

Result<> enforce(const compat::CompatReport& report, bool force) {
  // Only incompatibilities can stop a plan; the report's warnings are neither printed nor weighed
  // here.
  if (report.incompatible.empty()) return {};
  for (const auto& line : report.incompatible) eprintln("incompatible: {}", line);
  if (report.suggestion) eprintln("safe instead: {}", *report.suggestion);
  // The findings are printed before this test, so they are seen both when the plan is refused and
  // when it is forced.
  if (!force) {
    return fail(
        "the plan leaves a node unable to talk to the control plane; --force runs it anyway");
  }
  eprintln(
      "WARNING: --force given; running a plan that cuts nodes off from the control plane until "
      "their agents are refreshed");
  return {};
}

Result<std::optional<std::string>> preflight(const FleetState& fleet,
                                             const std::string& channel_url,
                                             const std::optional<std::string>& upstream,
                                             bool control_plane_moves, bool node_steps) {
  auto mirror = release::mirror_url(fleet);
  // The mirror is demanded only for steps on nodes; an update of the control plane alone passes
  // without one.
  if (node_steps && !mirror) {
    return fail(
        "{}, so agents and the sandbox runtime cannot update fleet-wide. Update each component on "
        "its own instead: `corveladm update corveld`, then `corveladm update corvelagent` on each "
        "node, then `corveladm update corveladm`. Or bring up a boot service first",
        NO_MIRROR);
  }
  // Must stay ahead of the next check, which dereferences `upstream`.
  if (control_plane_moves && !upstream) {
    return fail(
        "the cluster follows no channel, and nodes update from its in-cluster copy; set `{}` to {} "
        "first",
        "channel.upstream_url", channel_url);
  }
  // The two URLs are compared as plain text, so even a trailing slash on one of them makes them
  // differ.
  if (control_plane_moves && *upstream != channel_url) {
    return fail(
        "the cluster follows {}, and nodes update from its in-cluster copy; set `{}` to {} first, "
        "or leave out --channel",
        *upstream, "channel.upstream_url", channel_url);
  }
  // Without steps on nodes the result is empty even if the fleet has a mirror.
  if (!node_steps) return std::nullopt;
  return mirror;
}

std::vector<commands::ExecTarget> exec_targets(const std::vector<const Node*>& nodes) {
  std::vector<commands::ExecTarget> targets;
  for (const auto* node : nodes) {
    // A node without an admin address is left out, so the result can be shorter than the input and
    // must not be paired with it by index.
    if (node->admin_ip) targets.push_back({node->hostname, node->server_uuid, *node->admin_ip});
  }
  return targets;
}

std::string or_dash(const std::optional<std::string>& text) {
  return text.value_or("-");
}

std::string mirror_step_impact(bool needed, bool no_mirror, std::string_view impact) {
  // Tested before the mirror, since a missing mirror blocks nothing where the step is not needed.
  if (!needed) return "none";
  if (no_mirror) return fmt::format("blocked: {}", NO_MIRROR);
  return std::string(impact);
}

bool mirror_at_target(const channel::ChannelManifest& manifest,
                      const std::optional<std::string>& revision,
                      const std::optional<std::string>& target_agent) {
  // A requested revision decides alone; the agent's stamp is compared only without one.
  if (revision) return manifest.revision == revision;
  const auto agent = manifest.agents.find("corvelagent");
  // A manifest without the agent matches only when there is no target agent either.
  if (agent == manifest.agents.end()) return !target_agent;
  return target_agent == agent->second.stamp;
}

Result<FleetState> wait_for_target(const std::function<Result<FleetState>()>& read,
                                   const std::vector<Uuid>& refreshed,
                                   const std::optional<std::string>& target, Clock& clock) {
  const auto start = clock.monotonic();
  // The fleet is read once even without a target, so the caller gets a fresh state in every case.
  auto fleet = TRY(read());
  if (!target) return fleet;
  // Captures `fleet` by reference, so each call judges the latest read. A refreshed node that is
  // missing from the fleet counts as short of the target, and an empty list of refreshed nodes
  // ends the wait at once.
  const auto short_of_target = [&] {
    return std::ranges::any_of(refreshed, [&](const Uuid& id) {
      const auto node = std::ranges::find(fleet.nodes, id, &Node::server_uuid);
      return node == fleet.nodes.end() || node->agent_stamp != target;
    });
  };
  // Running out of patience is no error: the last state is returned, and `verify_rows` names the
  // nodes that fell short. A failed read, however, ends the wait with its error.
  while (short_of_target() && clock.monotonic() - start < VERIFY_PATIENCE) {
    clock.sleep(VERIFY_POLL);
    fleet = TRY(read());
  }
  return fleet;
}

std::vector<ResultRow> verify_rows(const Planned& planned, const std::vector<Node>& after, Time now,
                                   std::vector<std::string>& failures) {
  std::vector<ResultRow> rows;
  rows.reserve(after.size());
  for (const auto& node : after) {
    const bool online = node.online(now);
    // Matched by server UUID, so a changed hostname does not turn a planned node into a new one.
    const auto planned_node =
        std::ranges::find(planned.nodes, node.server_uuid, &Node::server_uuid);
    std::string result = "new node";
    if (planned_node != planned.nodes.end()) {
      // The iterator's distance from the start is the node's index, which is valid for
      // `dispositions` only while both lists have the same length and order.
      switch (planned.dispositions[planned_node - planned.nodes.begin()]) {
        case Disposition::Update: {
          // The first test is needed because two absent stamps compare equal: without it, a node
          // with no stamp would count as on target when there is no target.
          const bool at_target = planned.target_agent && node.agent_stamp == planned.target_agent;
          // The order of these tests matters. Agents that were not refreshed are not judged at
          // all, a failed refresh gets its row but adds nothing to `failures`, and "offline" is
          // left for nodes that did report the target.
          if (!planned.refreshed_agents) {
            result = "not in this run";
          } else if (std::ranges::find(planned.refreshed, node.server_uuid) ==
                     planned.refreshed.end()) {
            result = "refresh failed";
          } else if (!at_target) {
            result = "not on target";
            failures.push_back(fmt::format("{}: agent did not report the target", node.hostname));
          } else if (!online) {
            result = "offline";
            failures.push_back(
                fmt::format("{}: agent reported the target, then went offline", node.hostname));
          } else {
            result = "updated";
          }
          break;
        }
        case Disposition::Current:
          result = "current";
          break;
        case Disposition::Held:
          result = "held";
          break;
        case Disposition::Unreachable:
          result = "unreachable";
          break;
        case Disposition::NotSelected:
          result = "not selected";
          break;
      }
    }
    rows.push_back({.node = node.hostname,
                    .agent = or_dash(node.agent_stamp),
                    .online = online ? "yes" : "no",
                    .seen = node.last_seen ? fmt::format("{} ago", age(*node.last_seen, now)) : "-",
                    .result = std::move(result)});
  }
  return rows;
}

}  // namespace corveladm::fleet_update
