/*
 * Keeps the configuration and the records of the served DNS zones and lets readers follow their
 * changes. Each write raises the zone's generation in the same change and names `dns_zone_changed`
 * as the signal to wake. Reads take the generation and the data in one look, so the two belong
 * together. A follower reads a snapshot, waits with that snapshot's generation as `after`, and
 * reads again once a higher one appears. A zone has to be put before its records can be replaced.
 */
#include <string>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/infra/bump_dns_gen.hpp"
#include "corveld-store/mem/infra/infra_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/net/dns_zone_name.hpp"

namespace corvel::store::mem {

// The store keeps a reference to the frame, which must outlive it.
std::unique_ptr<InfraStore> make_infra_store(Frame& frame) {
  return std::make_unique<MemInfra>(frame);
}

Result<DnsZone> MemInfra::put_dns_zone(DnsZoneConfig config) {
  // Needs only the argument, so it is handed over as the step that runs ahead of the locked body;
  // a bad name never reaches the state.
  const auto valid_name = [&]() -> Result<> {
    if (auto checked = validate_dns_zone_name(config.name); !checked)
      return as_store_error(checked.error());
    return {};
  };
  return frame_.change(
      writes("put_dns_zone"), valid_name,
      [&](Inner& inner) -> Result<DnsZone> {
        // The config is copied, not moved, because the answer below uses it again. A repeated put
        // replaces the configuration, leaves the zone's records alone and raises the generation
        // even if nothing differs.
        inner.net->dns_zones.insert_or_assign(config.name, config);
        return DnsZone{.config = config, .generation = bump_dns_gen(inner, config.name)};
      },
      &frame_.wake.dns_zone_changed);
}

Result<DnsZone> MemInfra::get_dns_zone(std::string_view zone) {
  return frame_.look(reads("get_dns_zone"), [&](const Inner& inner) -> Result<DnsZone> {
    const DnsZoneConfig& config = *TRY(stored(inner.net->dns_zones, zone));
    return DnsZone{.config = config, .generation = dns_gen(inner, zone)};
  });
}

Result<std::vector<DnsZone>> MemInfra::list_dns_zones() {
  return frame_.look(reads("list_dns_zones"),
                     [&](const Inner& inner) -> Result<std::vector<DnsZone>> {
                       std::vector<DnsZone> zones;
                       for (const auto& [name, config] : inner.net->dns_zones)
                         zones.push_back({.config = config, .generation = dns_gen(inner, name)});
                       return zones;
                     });
}

Result<uint64_t> MemInfra::replace_dns_records(std::string_view zone, DnsRecordSource source,
                                               std::vector<NewDnsRecord> records) {
  // The tag is the key under which this source's records are filed, so a replacement leaves the
  // sets of other sources as they are. A source without a tag is refused before the change.
  const std::optional<std::string> tag = source.key_tag();
  const auto known_source = [&]() -> Result<> {
    if (!tag) return conflict("cannot write records for an unknown dns record source");
    return {};
  };
  return frame_.change(
      writes("replace_dns_records"), known_source,
      [&](Inner& inner) -> Result<uint64_t> {
        TRY(stored(inner.net->dns_zones, zone));
        auto& sets = inner.net->dns_zone_snapshot[std::string(zone)];
        // An empty list drops the source's entry instead of storing an empty set. The generation
        // rises all the same, even when there was no entry to drop.
        if (records.empty()) {
          sets.erase(*tag);
        } else {
          std::vector<DnsRecord> set;
          set.reserve(records.size());
          for (auto& record : records) {
            set.push_back({.name = std::move(record.name),
                           .ttl = record.ttl,
                           .visibility = record.visibility,
                           .data = std::move(record.data),
                           .source = source});
          }
          sets.insert_or_assign(*tag, std::move(set));
        }
        return bump_dns_gen(inner, zone);
      },
      &frame_.wake.dns_zone_changed);
}

namespace {

/// The zone's generation, or not found for a zone with no configuration.
Result<uint64_t> zone_gen(const Inner& inner, std::string_view zone) {
  TRY(stored(inner.net->dns_zones, zone));
  return dns_gen(inner, zone);
}

}  // namespace

Result<DnsZoneSnapshot> MemInfra::get_dns_zone_snapshot(std::string_view zone) {
  return frame_.look(reads("get_dns_zone_snapshot"),
                     [&](const Inner& inner) -> Result<DnsZoneSnapshot> {
                       DnsZoneSnapshot snapshot{.zone = std::string(zone),
                                                .generation = TRY(zone_gen(inner, zone))};
                       const auto& all = inner.net->dns_zone_snapshot;
                       // A configured zone may have no records yet; its snapshot is then empty but
                       // still carries the generation to wait on.
                       if (const auto sets = all.find(zone); sets != all.end()) {
                         for (const auto& [tag, set] : sets->second)
                           snapshot.records.insert(snapshot.records.end(), set.begin(), set.end());
                       }
                       return snapshot;
                     });
}

Result<uint64_t> MemInfra::wait_dns_zone_generation(std::string_view zone, uint64_t after,
                                                    Duration timeout) {
  return frame_.wait_for(frame_.wake.dns_zone_changed, timeout,
                         [&](const Inner& inner) -> Result<Waited<uint64_t>> {
                           const uint64_t generation = TRY(zone_gen(inner, zone));
                           // The comparison is strict: with `after` at 5, generation 5 keeps the
                           // caller waiting and 6 satisfies it. A caller therefore passes the last
                           // generation it has seen, not the next one it expects.
                           return Waited<uint64_t>{generation, generation > after};
                         });
}

}  // namespace corvel::store::mem
