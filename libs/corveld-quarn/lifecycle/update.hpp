// Setting keys of a zone's customer metadata, in zonepath/config/metadata.json.
#pragma once

#include "corveld-quarn/backend/traits.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

/// Stores every entry of `updates` under the zone lock; other keys keep their values. A key is
/// cleared by setting it to the empty string, never removed.
Result<> set_customer_metadata(ZoneHost& host, const Uuid& uuid, const JsonMap& updates);

/// The same, under a lock the caller holds.
Result<> set_customer_metadata_in(ZoneHost& host, const Uuid& uuid, const JsonMap& updates);

}  // namespace corvel::quarn
