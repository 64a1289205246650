/*
 * Decides which nodes an update touches, where they fetch from and which snapshots are still to be
 * made. References from the options are resolved to nodes first, and the uuids of those make up
 * the sets that the disposition is tested against. The work is done on a fleet already read; the
 * lookup of signed revisions is what goes out to the channel.
 */
#include "corveladm/release/fleet_nodes.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corveladm/release/channel.hpp"

namespace corveladm::release {

namespace {

constexpr Logger LOG{"corveladm::fleet_update"};
constexpr size_t SHORTEST_PREFIX = 8;

bool names(const Node& node, std::string_view reference) {
  const auto uuid = node.server_uuid.to_string();
  // A reference of seven characters can match only as a whole host name; from eight on it may also
  // be the start of the uuid's text form.
  return node.hostname == reference || uuid == reference ||
         (reference.size() >= SHORTEST_PREFIX && std::string_view(uuid).starts_with(reference));
}

}  // namespace

std::optional<std::string> mirror_url(const FleetState& fleet) {
  const admin::InfraZone* first = nullptr;
  for (const auto& zone : fleet.booter_zones) {
    // Zones without a control address are passed over. The strict comparison keeps the earlier one
    // in the list when two aliases are equal.
    if (zone.control_ip && (!first || zone.alias < first->alias)) first = &zone;
  }
  if (!first) return std::nullopt;
  return channel::booter_channel_url(*first->control_ip);
}

Result<std::vector<Node>> resolve_refs(std::string_view label,
                                       const std::vector<std::string>& references,
                                       const std::vector<Node>& nodes) {
  std::vector<Node> resolved;
  for (const auto& reference : references) {
    const Node* found = nullptr;
    for (const auto& node : nodes) {
      if (!names(node, reference)) continue;
      // The search goes on after a first match so that an ambiguous reference is refused and not
      // settled by list order. That includes one that is the host name of one node and a uuid
      // prefix of another.
      if (found) return fail("{} {}: more than one node matches", label, reference);
      found = &node;
    }
    if (!found) return fail("{} {}: no approved node by that name or uuid", label, reference);
    // Two references to the same node put it in the result twice.
    resolved.push_back(*found);
  }
  return resolved;
}

Disposition disposition(const Node& node, const std::set<Uuid>& selected,
                        const std::set<Uuid>& held, Time now,
                        const std::optional<std::string>& target) {
  // The order of the tests is the precedence: a hold wins over a selection, and a node without an
  // address is unreachable even when it was named.
  if (held.contains(node.server_uuid)) return Disposition::Held;
  if (!selected.empty() && !selected.contains(node.server_uuid)) return Disposition::NotSelected;
  if (!node.admin_ip) return Disposition::Unreachable;
  // A node named with --cn is tried even when it has gone quiet.
  if (selected.empty() && !node.online(now)) return Disposition::Unreachable;
  // With no target, or with a node that reported no stamp, this does not match and the node is
  // updated.
  if (target && node.agent_stamp == target) return Disposition::Current;
  return Disposition::Update;
}

std::map<std::string, channel::ChannelManifest> declarations_at(
    const std::string& channel_url, const std::vector<std::string>& stamps) {
  std::map<std::string, channel::ChannelManifest> found;
  for (const auto& stamp : stamps) {
    // The stamp becomes part of a URL, so one that is no valid revision is dropped before a
    // request is made.
    if (!channel::validate_revision(stamp)) continue;
    auto manifest = fetch_and_verify_channel(channel::revision_channel_url(channel_url, stamp));
    // One failure does not end the loop; the caller sees it as a stamp that has no entry in the
    // map.
    if (!manifest) {
      LOG.debug("no signed revision stamp={} error={}", stamp, manifest.error().joined());
      continue;
    }
    found.emplace(stamp, std::move(*manifest));
  }
  return found;
}

std::vector<std::string> missing_snapshots(std::string_view listing, std::string_view tag,
                                           const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> missing;
  for (const auto line : lines(listing)) {
    auto name = fmt::format("{}@{}", trim(line), tag);
    if (!exists(name)) missing.push_back(std::move(name));
  }
  return missing;
}

}  // namespace corveladm::release
