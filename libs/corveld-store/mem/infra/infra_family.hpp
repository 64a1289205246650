// The control plane's own infrastructure as the in-memory store keeps it. The bodies are split by
// subject: dns_zones.cpp holds the served DNS zones.
#pragma once

#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemInfra final : public InfraStore {
 public:
  explicit MemInfra(Frame& frame) : frame_(frame) {}

  Result<DnsZone> put_dns_zone(DnsZoneConfig config) override;
  Result<DnsZone> get_dns_zone(std::string_view zone) override;
  Result<std::vector<DnsZone>> list_dns_zones() override;
  Result<uint64_t> replace_dns_records(std::string_view zone, DnsRecordSource source,
                                       std::vector<NewDnsRecord> records) override;
  Result<DnsZoneSnapshot> get_dns_zone_snapshot(std::string_view zone) override;
  Result<uint64_t> wait_dns_zone_generation(std::string_view zone, uint64_t after,
                                            Duration timeout) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
