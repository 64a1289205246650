// The data center's own DNS zones: their static configuration, their generation, and every
// record of one zone at one generation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/net/dns_records.hpp"

namespace corvel::store {

struct DnsNameserver {
  std::string label;
  IpAddr address;
  CORVEL_DESCRIBED;
};

struct DnsZoneAcme {
  std::string directory_url;
  std::string contact;
  CORVEL_DESCRIBED;
};

struct DnsZoneConfig {
  std::string name;
  std::vector<DnsNameserver> nameservers;
  std::optional<DnsZoneAcme> acme;
  CORVEL_DESCRIBED;
};

struct DnsZone {
  DnsZoneConfig config;
  uint64_t generation = 0;
  CORVEL_DESCRIBED;
};

struct DnsZoneSnapshot {
  std::string zone;
  uint64_t generation = 0;
  std::vector<DnsRecord> records;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
