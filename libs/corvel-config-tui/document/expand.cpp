/*
 * Expands the profiles, each of which describes a number of like machines, into one section per
 * node. sections_of() copies a common section and then lays on names, identity lines and overrides
 * in that order, so that later steps replace earlier ones. expand_nodes_detailed() takes the
 * profiles in turn, assigns failure domains and records the slot that each node came from, which
 * expand_nodes() drops.
 */
#include "corvel-config-tui/document/expand.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-tui/model/readings.hpp"

namespace corvel::config::tui {
namespace {

NicBinding admin_selector(const Profile& profile) {
  switch (profile.admin_nic) {
    case AdminNicChoice::FastestClass:
      return first_link_up(profile.max_nic_speed());
    case AdminNicChoice::CustomFloor:
      return first_link_up(profile.admin_nic_floor_n());
    case AdminNicChoice::AnyLinkUp:
      return first_link_up();
  }
  std::unreachable();
}

/// What all nodes of the profile have in common.
NodeSection common_section(const Profile& profile, const NetworkForm& net) {
  StorageSpec storage{.layout = profile.recommendation().layout};
  if (profile.spares_n() > 0) storage.spares = profile.spares_n();

  NodeSection node{.eligibility = profile.eligibility(), .storage = storage};
  if (!net.admin_host_private) node.nics[NETWORK_NAMES[ADMIN]] = admin_selector(profile);
  return node;
}

void apply_overrides(NodeSection& node, const NodeOverrides& own) {
  if (own.id) node.id = own.id;
  if (own.match) node.match = own.match;
  for (const auto& [role, binding] : own.nics) node.nics[role] = binding;
}

std::vector<NodeSection> sections_of(const Profile& profile, const NetworkForm& net) {
  // The maximum bounds how many nodes a typed quantity can create; ui_gaps() reports a quantity
  // above it.
  std::vector nodes(std::min(profile.qty_n(), MAX_PROFILE_NODES), common_section(profile, net));

  auto base = sanitize_name(profile.name, "node");
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i].id = fmt::format("{}-{}", base, i + 1);

  // Moves on only when a node has received an identity: of the lines good, unreadable, good, the
  // two good ones go to nodes 1 and 2. Lines beyond the last node are ignored.
  auto unidentified = nodes.begin();
  for (auto line : lines(profile.identities)) {
    auto ident = parse_ident(line);
    if (!ident || unidentified == nodes.end()) continue;
    unidentified->match = ident->match;
    unidentified->hostname = ident->hostname;
    ++unidentified;
  }

  for (const auto& [index, own] : profile.overrides) {
    // An override whose node does not exist at the present quantity is skipped.
    if (index < nodes.size()) apply_overrides(nodes[index], own);
  }
  return nodes;
}

}  // namespace

NicBinding first_link_up(std::optional<uint64_t> least_gbe) {
  NicSelector selector{.link = LinkState::Up, .pick = Pick::First};
  if (least_gbe) selector.speed_gbe = Bound{.gte = least_gbe};
  return {.select = selector};
}

std::vector<ExpandedNode> expand_nodes_detailed(const InterviewState& state) {
  auto domains = split_list(state.failure_domains);

  std::vector<ExpandedNode> expanded;
  for (size_t profile = 0; profile < state.profiles.size(); ++profile) {
    size_t index = 0;
    for (auto& node : sections_of(state.profiles[profile], state.net)) {
      // The count covers the nodes of all profiles so far, so the rotation runs on from one to the
      // next: with 3 domains and two profiles of 2 nodes, the second profile gets domains 2 and 0.
      if (!domains.empty()) node.failure_domain = domains[expanded.size() % domains.size()];
      expanded.push_back({std::move(node), {profile, index++}});
    }
  }
  return expanded;
}

std::vector<NodeSection> expand_nodes(const InterviewState& state) {
  std::vector<NodeSection> nodes;
  for (auto& expanded : expand_nodes_detailed(state)) nodes.push_back(std::move(expanded.node));
  return nodes;
}

}  // namespace corvel::config::tui
