// Putting an existing OS zone onto a new image, keeping its UUID, configuration, config files,
// cores and standard delegated data: only the root dataset is replaced by a fresh clone.
//
// There is no journal. A run stopped half-way leaves the old root or the data parked under
// "-reprovisioning-root" and "-reprovisioning-data". A later run onto the same image reads where
// the host stands (what is parked, whether the root is already a clone of the image, and whether
// the zone's configuration records that image yet) and goes on from the step that was reached; a
// combination that no stopped run leaves is refused, with how to repair it by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corveld-quarn/backend/traits.hpp"

namespace corvel::quarn {

Result<> reprovision(ZoneHost& host, const Uuid& uuid, const Uuid& image_uuid);

Result<> reprovision_os_zone(ZoneHost& host, const Uuid& uuid, const Uuid& image_uuid,
                             std::string_view zonepath);

/// What an interrupted run left, in a few words (the parked datasets, or a root on an image that
/// the zone's configuration does not record yet); none when no run is unfinished.
Result<std::optional<std::string>> unfinished_reprovision(ZoneHost& host, const Uuid& uuid);

/// Shuts the zone down from inside, waits for "installed", and halts it when either fails.
Result<> ensure_stopped_with_timeout(ZoneHost& host, const Uuid& uuid, Duration timeout);

}  // namespace corvel::quarn
