// What the fleet update does with each node, decided from the fleet as read once.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvel-channel/types.hpp"
#include "corveladm/release/fleet_state.hpp"

namespace corveladm::release {

/// The channel copy that the nodes update from: the boot service of the first booter zone by alias
/// that has a control address.
std::optional<std::string> mirror_url(const FleetState& fleet);

/// One node for each reference, by host name, full uuid, or a uuid prefix of eight or more.
/// `label` is the option that gave them: "--cn" or "--hold".
Result<std::vector<Node>> resolve_refs(std::string_view label,
                                       const std::vector<std::string>& references,
                                       const std::vector<Node>& nodes);

/// `Update` and `Current` come first, and the update relies on it.
enum class Disposition { Update, Current, Held, Unreachable, NotSelected };

/// What the agent step does with `node`; `selected` and `held` are the uuids of --cn and --hold.
Disposition disposition(const Node& node, const std::set<Uuid>& selected,
                        const std::set<Uuid>& held, Time now,
                        const std::optional<std::string>& target);

/// The signed revision of each stamp, against the publisher's key alone; a stamp whose revision
/// cannot be read is left out.
std::map<std::string, channel::ChannelManifest> declarations_at(
    const std::string& channel_url, const std::vector<std::string>& stamps);

/// The snapshots "<dataset>@<tag>" of a dataset listing that do not exist yet.
std::vector<std::string> missing_snapshots(std::string_view listing, std::string_view tag,
                                           const std::function<bool(const std::string&)>& exists);

}  // namespace corveladm::release
