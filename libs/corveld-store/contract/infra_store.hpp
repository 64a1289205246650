// The control plane's own infrastructure. Its DNS part: the served zones' configurations, the
// records that each source (the setup answers, an infra zone, the certificate manager) replaces
// as one set, and each zone's generation, which rises with every change of either and is the
// serial the server stamps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corveld-store/net/dns_records.hpp"
#include "corveld-store/net/dns_zones.hpp"

namespace corvel::store {

class InfraStore {
 public:
  virtual ~InfraStore();

  /// Creates or replaces the zone's configuration and raises its generation.
  virtual Result<DnsZone> put_dns_zone(DnsZoneConfig config) = 0;
  virtual Result<DnsZone> get_dns_zone(std::string_view zone) = 0;
  /// By name, in byte order.
  virtual Result<std::vector<DnsZone>> list_dns_zones() = 0;

  /// Replaces the source's set (an empty list removes it) and gives the zone's new generation.
  virtual Result<uint64_t> replace_dns_records(std::string_view zone, DnsRecordSource source,
                                               std::vector<NewDnsRecord> records) = 0;
  /// Every record of the zone at one generation, by source.
  virtual Result<DnsZoneSnapshot> get_dns_zone_snapshot(std::string_view zone) = 0;
  /// Blocks until the zone's generation is beyond `after` or `timeout` has passed, and gives
  /// the generation last read: one not beyond `after` means the time ran out.
  virtual Result<uint64_t> wait_dns_zone_generation(std::string_view zone, uint64_t after,
                                                    Duration timeout) = 0;
};

}  // namespace corvel::store
