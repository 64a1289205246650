// Putting an existing OS zone onto a new image, keeping its UUID, configuration, config files,
// cores and standard delegated data: only the root dataset is replaced by a fresh clone.
//
// There is no journal. A run stopped half-way leaves the old root or the data parked under
// "-reprovisioning-root" and "-reprovisioning-data"; while either exists, every later run refuses
// and says how to repair by hand.
#pragma once

#include <string_view>

#include "corveld-quarn/backend/traits.hpp"

namespace corvel::quarn {

Result<> reprovision(ZoneHost& host, const Uuid& uuid, const Uuid& image_uuid);

Result<> reprovision_os_zone(ZoneHost& host, const Uuid& uuid, const Uuid& image_uuid,
                             std::string_view zonepath);

/// Shuts the zone down from inside, waits for "installed", and halts it when either fails.
Result<> ensure_stopped_with_timeout(ZoneHost& host, const Uuid& uuid, Duration timeout);

}  // namespace corvel::quarn
