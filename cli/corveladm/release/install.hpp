// What a channel offers beside what the host has, and the revisions that a channel has sealed.
#pragma once

#include <string>

#include "corvel-channel/types.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// The channel's images, agents and builds of the program, with what this host has of them.
Result<> print_channel_listing(const channel::ChannelManifest& manifest);

/// Newest first, as the publisher appends them, marking the one that the manifest advertises.
Result<> list_revisions(const std::string& manifest_url);

}  // namespace corveladm::release
