/*
 * Builds an infra zone's record set once, then compares it with what each served DNS zone holds
 * under that infra zone's key. Sets that differ are written or erased, and each such change is
 * followed by one generation bump.
 */
#include "corveld-store/mem/infra/sync_infra_zone_dns.hpp"

#include <string>
#include <vector>

#include "corveld-store/mem/infra/bump_dns_gen.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/net/dns_records.hpp"

namespace corvel::store::mem {

void sync_infra_zone_dns(Inner& inner, const InfraZone& zone) {
  const DnsRecordSource source{DnsRecordSource::InfraZone{.id = zone.id}};
  const std::optional<std::string> key = source.key_tag();
  if (!key) return;

  std::vector<DnsRecord> set;
  for (NewDnsRecord& record : infra_zone_dns_records(zone)) {
    set.push_back({.name = std::move(record.name),
                   .ttl = record.ttl,
                   .visibility = record.visibility,
                   .data = std::move(record.data),
                   .source = source});
  }

  NetArea& net = *inner.net;
  // The names are copied first, so the loop below does not walk net.dns_zones while bump_dns_gen
  // works on the same state.
  std::vector<std::string> served;
  served.reserve(net.dns_zones.size());
  for (const auto& [name, config] : net.dns_zones) served.push_back(name);

  for (const std::string& name : served) {
    auto& sets = net.dns_zone_snapshot[name];
    const auto old = sets.find(*key);
    const bool held = old != sets.end() && !old->second.empty();
    // An absent set and an empty one count alike. Past this line an empty new set implies that one
    // was held, so old is a valid iterator for the erase.
    if (held ? old->second == set : set.empty()) continue;
    if (set.empty()) {
      sets.erase(old);
    } else {
      sets.insert_or_assign(*key, set);
    }
    bump_dns_gen(inner, name);
  }
}

}  // namespace corvel::store::mem
