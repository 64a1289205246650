// The control plane's own zones: registration (create or upsert) and state updates, each with the
// zone's DNS record sets brought in step under the same lock; the image and teardown job; the
// reads by id and alias and the listings; and each zone's certificate seed. The alias index is the
// table's: a zone files its alias until it is destroyed.
#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/infra/infra_family.hpp"
#include "corveld-store/mem/infra/sync_infra_zone_dns.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {
namespace {

// The bound handed to `index_page` beside the caller's own limit, the same for both ways of
// paging.
constexpr size_t MOST_INFRA_ZONES = 10'000;

// An empty kind admits zones of every kind.
bool of_kind(const InfraZone& zone, const std::optional<InfraZoneKind>& kind) {
  return !kind || zone.kind == *kind;
}

}  // namespace

// Creates the zone or, if the id is already known, registers it again on top of the stored record.
// The order matters: the request is checked first, then the alias, then the record is built and
// filed, and the DNS records come last. A refusal at any step before the filing leaves the table
// as it was.
Result<InfraZone> MemInfra::register_infra_zone(const Uuid& id, RegisterInfraZone request,
                                                Time now) {
  // Filled in by `check` and read by the body, which relies on the check having passed. It counts
  // only for a new zone; a repeated registration goes through `reregistered`, which is not given
  // it.
  InfraZoneState initial = InfraZoneState::Active;
  auto check = [&]() -> Result<> {
    if (auto valid = check_basics("infra_zone alias", request.alias, 63, false); !valid) {
      return as_store_error(valid.error());
    }
    initial = TRY(validated_initial_state(request));
    return {};
  };
  return frame_.change(
      writes("register_infra_zone"), check,
      [&](Inner& inner) -> Result<InfraZone> {
        InfraZones& zones = inner.infra->infra_zones;
        // The holder of an alias may register it again, but nobody else may take it. If zone 1
        // holds "api", a request for zone 2 with "api" is a conflict, while one for zone 1 goes
        // on.
        if (const Uuid* holder = zones.infra_zone_by_alias.find(request.alias);
            holder && *holder != id) {
          return conflict("infra zone alias already in use: {}", request.alias);
        }
        const InfraZone* stored = zones.find(id);
        // This local `stored` is the zone's present record, null for a new id, and hides the
        // lookup function of the same name within the body.
        InfraZone zone = stored ? TRY(reregistered(*stored, std::move(request), now))
                                : new_infra_zone(id, std::move(request), initial, now);
        // The old alias, if it changed, leaves the index with the replaced record.
        TRY(zones.put(id, zone));
        // Comes after the put because the put can fail, and the DNS records must not move for a
        // zone that was not filed.
        sync_infra_zone_dns(inner, zone);
        return zone;
      },
      &frame_.wake.dns_zone_changed);
}

Result<InfraZone> MemInfra::update_infra_zone_state(const Uuid& id, InfraZoneState state,
                                                    Time now) {
  return frame_.change(
      writes("update_infra_zone_state"),
      [&](Inner& inner) -> Result<InfraZone> {
        InfraZones& zones = inner.infra->infra_zones;
        // Works on a copy, so a refused move leaves the stored record untouched. The result goes
        // back through `put`, which also keeps the alias index right; editing the record in place
        // would not.
        InfraZone zone = *TRY(stored(zones, id));
        TRY(move_zone_state(zone, state, now));
        // A destroyed zone drops its alias from the index.
        TRY(zones.put(id, zone));
        sync_infra_zone_dns(inner, zone);
        return zone;
      },
      &frame_.wake.dns_zone_changed);
}

Result<InfraZone> MemInfra::set_infra_zone_image(const Uuid& id, const Uuid& image_uuid,
                                                 std::optional<std::string> image_stamp, Time now) {
  return frame_.change(writes("set_infra_zone_image"), [&](Inner& inner) -> Result<InfraZone> {
    // `in_place` edits the record without refiling it. That fits here because neither the alias
    // nor the state changes, and those decide what the alias index holds. The DNS records are not
    // synced either, so a new field that affects them needs the path through `put`.
    InfraZone* zone = TRY(stored(inner.infra->infra_zones.in_place(), id));
    zone->image_uuid = image_uuid;
    // Written even when empty, so a stamp from the previous image does not stay beside the new
    // one.
    zone->image_stamp = std::move(image_stamp);
    zone->updated_at = now;
    return *zone;
  });
}

Result<InfraZone> MemInfra::set_infra_zone_teardown_job(const Uuid& id, const Uuid& job_id,
                                                        Time now) {
  return frame_.change(writes("set_infra_zone_teardown_job"),
                       [&](Inner& inner) -> Result<InfraZone> {
                         // Edited in place for the same reason as the image. The job id is
                         // recorded as given, without a lookup of the job.
                         InfraZone* zone = TRY(stored(inner.infra->infra_zones.in_place(), id));
                         zone->teardown_job_id = job_id;
                         zone->updated_at = now;
                         return *zone;
                       });
}

Result<InfraZone> MemInfra::get_infra_zone(const Uuid& id) {
  return frame_.look(reads("get_infra_zone"), [&](const Inner& inner) -> Result<InfraZone> {
    // The state is not checked, so a destroyed zone is still found by its id.
    return *TRY(stored(inner.infra->infra_zones, id));
  });
}

Result<InfraZone> MemInfra::get_infra_zone_by_alias(std::string_view alias) {
  return frame_.look(reads("get_infra_zone_by_alias"),
                     [&](const Inner& inner) -> Result<InfraZone> {
                       const InfraZones& zones = inner.infra->infra_zones;
                       // The index gives only an id, so a second lookup fetches the record within
                       // the same look.
                       const Uuid* id = zones.infra_zone_by_alias.find(alias);
                       if (!id) return not_found();
                       const InfraZone* zone = TRY(stored(zones, *id));
                       // Holds the rule at the read as well: a destroyed zone does not answer to
                       // its alias.
                       if (zone->state == InfraZoneState::Destroyed) return not_found();
                       return *zone;
                     });
}

Result<std::vector<InfraZone>> MemInfra::list_infra_zones(std::optional<InfraZoneKind> kind) {
  return frame_.look(reads("list_infra_zones"),
                     [&](const Inner& inner) -> Result<std::vector<InfraZone>> {
                       std::vector<InfraZone> live;
                       for (const auto& [id, zone] : inner.infra->infra_zones) {
                         if (zone.state != InfraZoneState::Destroyed && of_kind(zone, kind)) {
                           live.push_back(zone);
                         }
                       }
                       // The table is walked by its own order, so the list is sorted here to give
                       // callers a steady order by alias.
                       std::ranges::sort(live, {}, &InfraZone::alias);
                       return live;
                     });
}

Result<Page<InfraZone>> MemInfra::list_infra_zones_page(std::optional<InfraZoneKind> kind,
                                                        const std::optional<Uuid>& after,
                                                        uint64_t limit) {
  return frame_.look(reads("list_infra_zones_page"),
                     [&](const Inner& inner) -> Result<Page<InfraZone>> {
                       const InfraZones& zones = inner.infra->infra_zones;
                       // Without a kind the table itself can be paged, and no list of ids has to
                       // be built.
                       if (!kind)
                         return index_page<InfraZone>(zones, after, limit, MOST_INFRA_ZONES);
                       // The ids are filtered before paging, so the limit counts matching zones
                       // only. With five zones, two of them of the kind, and a limit of 2, the
                       // page can hold both, wherever they stand among the five. Destroyed zones
                       // stay in, as only the kind is tested.
                       std::vector<Uuid> ids;
                       for (const auto& [id, zone] : zones) {
                         if (of_kind(zone, kind)) ids.push_back(id);
                       }
                       // The lookup runs in the same look that collected the ids, so each id still
                       // has its record.
                       return index_page<InfraZone>(std::move(ids), after, limit, MOST_INFRA_ZONES,
                                                    [&](const Uuid& id) { return zones.find(id); });
                     });
}

Result<> MemInfra::put_infra_zone_certs_seed(InfraZoneCertsSeed seed) {
  return frame_.change(writes("put_infra_zone_certs_seed"), [&](Inner& inner) -> Result<> {
    // Copied out before the seed is moved into the map.
    const Uuid id = seed.id;
    // A later seed for the same id replaces the earlier one. The zone need not be registered, as
    // no lookup is made.
    inner.infra->infra_zone_certs_seed.insert_or_assign(id, std::move(seed));
    return {};
  });
}

Result<std::optional<InfraZoneCertsSeed>> MemInfra::get_infra_zone_certs_seed(const Uuid& zone_id) {
  return frame_.look(reads("get_infra_zone_certs_seed"),
                     [&](const Inner& inner) -> Result<std::optional<InfraZoneCertsSeed>> {
                       // A zone without a seed gives an empty optional, not an error.
                       return copy_if_stored(inner.infra->infra_zone_certs_seed, zone_id);
                     });
}

}  // namespace corvel::store::mem
