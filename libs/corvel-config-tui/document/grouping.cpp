/*
 * Turns node sections back into profiles in one greedy pass. A group grows from the front of the
 * list while joins() accepts the next node, then profile_from_group() makes one profile of it.
 * joins() compares what the members must share, and what is peculiar to one node goes into its
 * overrides. Groups are views into the caller's nodes, whose order is kept; an empty list gives no
 * profiles.
 */
#include "corvel-config-tui/document/grouping.hpp"

#include "corvel-base/text.hpp"
#include "corvel-config-tui/document/expand.hpp"

namespace corvel::config::tui {
namespace {

using Group = std::span<const NodeSection>;

/// "compute" for the section "compute-1".
std::optional<std::string_view> series_name(const NodeSection& node) {
  auto name = node.id ? strip_suffix(*node.id, "-1") : std::nullopt;
  // The id "-1" would leave an empty name, so it starts no series.
  return name == "" ? std::nullopt : name;
}

/// A fixed binding belongs to its node; a selector is the profile's.
bool is_fixed(const NicBinding& binding) {
  return binding.mac || binding.aggregate;
}

/// All unset when the node has none.
NicBinding admin_binding(const NodeSection& node) {
  auto found = node.nics.find(NETWORK_NAMES[ADMIN]);
  return found == node.nics.end() ? NicBinding{} : found->second;
}

/// How the group chooses its admin NIC; nothing while every member has a fixed one.
std::optional<NicBinding> admin_reference(Group group) {
  for (const auto& node : group) {
    // A node without an admin NIC has an unset binding, and that counts as a choice too: the group
    // then takes only nodes that are unset as well or fixed.
    if (auto binding = admin_binding(node); !is_fixed(binding)) return binding;
  }
  return std::nullopt;
}

std::optional<std::string> ident_line(const NodeSection& node) {
  const auto& keys = node.match_keys();
  // One key is enough for a line: the UUID before the MAC, the MAC before the serial. A hostname
  // without a key gives no line.
  auto identity = keys.server_uuid ? keys.server_uuid : keys.mac ? keys.mac : keys.serial;
  if (!identity || !node.hostname) return identity;
  return fmt::format("{} {}", *identity, *node.hostname);
}

bool joins(Group group, const NodeSection& node) {
  const auto& first = group.front();
  auto name = series_name(first);
  // A group of compute-1 and compute-2 has size 2, so only compute-3 fits; a gap or a repeated
  // number ends the group.
  if (!name || node.id != fmt::format("{}-{}", *name, group.size() + 1)) return false;
  if (node.eligibility != first.eligibility || node.storage != first.storage) return false;

  auto admin = admin_binding(node);
  // While every member is fixed there is no reference yet, and value_or(admin) lets this node's
  // own selector become it.
  if (!is_fixed(admin) && admin_reference(group).value_or(admin) != admin) return false;

  // Identity lines go to the nodes in order, so none can follow a node that has no line.
  return !ident_line(node) || ident_line(group.back());
}

void seed_eligibility(Profile& profile, const NodeSection& node) {
  profile.may_hold_seats = node.is_eligible(Eligibility::ControlPlane);
  // An override is kept only for a list that differs from the profile's own; an empty list makes
  // none.
  if (!node.eligibility.empty() && node.eligibility != profile.eligibility()) {
    profile.eligibility_override = node.eligibility;
  }
}

void seed_admin_nic(Profile& profile, const NicBinding& admin) {
  auto floor = admin.select.value_or(NicSelector{}).speed_gbe.value_or(Bound{}).gte;
  // The selector must equal first_link_up(floor) exactly. One that has a floor and a further
  // condition falls to AnyLinkUp.
  if (floor && admin == first_link_up(floor)) {
    profile.admin_nic = AdminNicChoice::CustomFloor;
    profile.admin_nic_floor = std::to_string(*floor);
  } else {
    profile.admin_nic = AdminNicChoice::AnyLinkUp;
  }
}

NodeOverrides overrides_of(const NodeSection& node) {
  NodeOverrides own{.nics = node.nics};
  std::erase_if(own.nics, [](const auto& entry) { return !is_fixed(entry.second); });

  // An identity line holds one key only.
  const auto& keys = node.match_keys();
  int key_count = keys.server_uuid.has_value() + keys.serial.has_value() + keys.mac.has_value();
  // With a UUID and a serial the count is 2 and the whole match is kept, since ident_line() would
  // carry just the UUID.
  if (key_count > 1) own.match = keys;
  return own;
}

Profile profile_from_group(Group group) {
  const auto& first = group.front();
  auto series = series_name(first);
  bool storage_only = first.eligibility == std::vector{Eligibility::Storage};
  // Without a series the group has a single member, as joins() refuses the rest, and the profile
  // takes its whole id as name.
  Profile profile(series ? std::string(*series) : first.id.value_or("node"), group.size(),
                  storage_only ? Eligibility::Storage : Eligibility::Compute);

  seed_eligibility(profile, first);
  seed_admin_nic(profile, admin_reference(group).value_or(NicBinding{}));
  if (first.storage) {
    profile.layout = first.storage->layout;
    profile.spares = text_or(first.storage->spares, "0");
  }

  std::vector<std::string> identities;
  for (size_t i = 0; i < group.size(); ++i) {
    // joins() lets no line follow a gap, so line i belongs to node i even though nodes without a
    // line are skipped.
    if (auto line = ident_line(group[i])) identities.push_back(*line);

    auto own = overrides_of(group[i]);
    // An id outside a series cannot be had from a name and a position, so it is kept as it is.
    if (!series) own.id = group[i].id;
    if (!own.empty()) profile.overrides[i] = std::move(own);
  }
  profile.identities = join(identities, "\n");
  return profile;
}

}  // namespace

std::vector<Profile> profiles_from_nodes(std::span<const NodeSection> nodes) {
  std::vector<Profile> profiles;
  while (!nodes.empty()) {
    // A group starts with one node, so each pass shortens the list and the loop ends.
    size_t size = 1;
    while (size < nodes.size() && joins(nodes.first(size), nodes[size])) ++size;

    profiles.push_back(profile_from_group(nodes.first(size)));
    nodes = nodes.subspan(size);
  }
  return profiles;
}

}  // namespace corvel::config::tui
