// Changing an existing zone's settings: keys of its customer metadata (in
// zonepath/config/metadata.json), and its host name.
#pragma once

#include <string_view>

#include "corveld-quarn/backend/traits.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

/// Stores every entry of `updates` under the zone lock; other keys keep their values. A key is
/// cleared by setting it to the empty string, never removed.
Result<> set_customer_metadata(ZoneHost& host, const Uuid& uuid, const JsonMap& updates);

/// The same, under a lock the caller holds.
Result<> set_customer_metadata_in(ZoneHost& host, const Uuid& uuid, const JsonMap& updates);

/// Under the zone lock: the zone configuration's hostname attribute and root/etc/nodename. `name`
/// must be one hostname label.
Result<> set_hostname_in(ZoneHost& host, const Uuid& uuid, std::string_view name);

}  // namespace corvel::quarn
