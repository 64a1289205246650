// What this host has installed of a channel's images and agents. These only read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/uuid.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// Whether the host's image tool lists the image.
Result<bool> pelvo_image_installed(const Uuid& image);

/// The text of the agent's etc/version, trimmed; nothing when it cannot be read.
Result<std::optional<std::string>> agent_bundle_version(std::string_view agent,
                                                        const Path& agents_dir = "/opt/corvel");

}  // namespace corveladm::release
