// How an infra zone's DNS records follow the zone: registration and every state update call it
// under the write lock they hold, with the record their change leaves.
#pragma once

#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// Writes the zone's record set ("infra_zone/<id>") in every served DNS zone, in the order that
/// `infra_zone_dns_records` gives it; a zone that publishes nothing has its set removed. A DNS
/// zone whose set changed has its generation raised by one; one whose set is the same keeps its
/// set and generation. Never fails. The caller wakes `dns_zone_changed` once it has released the
/// lock.
void sync_infra_zone_dns(Inner& inner, const InfraZone& zone);

}  // namespace corvel::store::mem
