// One zone image or agent of a channel put onto this host; what a channel offers beside what the
// host has; and the revisions that a channel has sealed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-channel/types.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// Installs the image, or else the agent, of that name; `stamp` only refuses another stamp than
/// the channel's. `manifest_url` names the channel in messages.
Result<> install_component(const channel::ChannelManifest& manifest,
                           const std::string& manifest_url, const std::string& name,
                           const std::optional<std::string>& stamp);

/// The agents whose service is restarted when their bundle changes: "corvelagent" alone.
std::optional<std::vector<std::string>> agent_smf_restart_on(std::string_view agent);

/// The channel's images, agents and builds of the program, with what this host has of them.
Result<> print_channel_listing(const channel::ChannelManifest& manifest);

/// Newest first, as the publisher appends them, marking the one that the manifest advertises.
Result<> list_revisions(const std::string& manifest_url);

}  // namespace corveladm::release
