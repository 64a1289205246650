// Describing zones from what the host says about them now: the zone listing, the configuration
// export, ZFS properties and the documents in the zone's config directory. Nothing here changes
// the host or takes a lock.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "corveld-quarn/backend/traits.hpp"
#include "corveld-quarn/description.hpp"

namespace corvel::quarn {

/// The zone's description; absent when the host does not know the zone.
Result<std::optional<VmGetJson>> get(ZoneHost& host, const Uuid& uuid);

/// The description of a zone known to exist, listed as `listing`.
Result<VmGetJson> reconstruct(ZoneHost& host, const Uuid& uuid, const ZoneSummary& listing);

/// Every zone that could be described, in the order of the zone listing; a zone that fails is
/// logged and skipped.
Result<std::vector<VmGetJson>> list(ZoneHost& host);

/// The first zone of the listing whose alias is exactly `alias`.
Result<std::optional<Uuid>> lookup_by_alias(ZoneHost& host, std::string_view alias);

}  // namespace corvel::quarn
