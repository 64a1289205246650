// Image pins are settings that the intent reconciler moves to the release channel's images, unless
// they are on the list in `image_pins.held`.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm {

/// Puts the key on that list, if it is not there yet. Fails for a key that is no image pin. The
/// list is read and then written whole: the API offers no conditional write.
Result<> hold_image_pin(const Client& client, const std::string& key);

}  // namespace corveladm
