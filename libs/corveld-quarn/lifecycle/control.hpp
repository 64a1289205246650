// The power operations on an existing zone, and its removal.
//
// Start, reboot and halt take no lock; a caller that needs exclusion holds the zone lock, as
// delete does.
#pragma once

#include "corveld-quarn/backend/traits.hpp"

namespace corvel::quarn {

/// Boots the zone unless it runs; does not wait for it to come up.
Result<> start(ZoneHost& host, const Uuid& uuid);

/// Reboots a running zone and boots any other.
Result<> reboot(ZoneHost& host, const Uuid& uuid);

/// Halts the zone and waits, up to `timeout`, until it is stopped or gone.
Result<> halt_and_wait(ZoneHost& host, const Uuid& uuid, Duration timeout);
Result<> wait_until_stopped(ZoneHost& host, const Uuid& uuid, Duration timeout);

/// Halts, uninstalls and unconfigures the zone and destroys its dataset, under the zone lock. A
/// zone that the host does not know counts as deleted.
Result<> delete_zone(ZoneHost& host, const Uuid& uuid);

}  // namespace corvel::quarn
