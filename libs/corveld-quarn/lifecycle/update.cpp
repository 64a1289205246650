#include "corveld-quarn/lifecycle/update.hpp"

#include "corveld-quarn/error.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/lock.hpp"

namespace corvel::quarn {

Result<> set_customer_metadata(ZoneHost& host, const Uuid& uuid, const JsonMap& updates) {
  const ZoneLock lock = TRY(ZoneLock::acquire(uuid));
  return set_customer_metadata_in(host, uuid, updates);
}

Result<> set_customer_metadata_in(ZoneHost& host, const Uuid& uuid, const JsonMap& updates) {
  const auto listing = TRY(host.zone_info(uuid));
  if (!listing) return invalid_payload("zone {} not found on this host", uuid.to_string());
  return update_customer_metadata(listing->zonepath, updates);
}

}  // namespace corvel::quarn
