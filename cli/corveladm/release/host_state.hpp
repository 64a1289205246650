// Whether this host has an image of a channel, asked of the image tool. It only reads, so it needs
// no gate: a listing runs on any machine, and shows nothing installed where there is no tool.
#pragma once

#include "corvel-base/uuid.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// Whether the host's image tool lists the image.
Result<bool> pelvo_image_installed(const Uuid& image);

}  // namespace corveladm::release
