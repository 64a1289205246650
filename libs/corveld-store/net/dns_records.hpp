// The records of the data center's own DNS zones, each owned by one writer, which replaces its
// whole set at once, and the two views from which they are served.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/infra/infra_zone.hpp"

namespace corvel::store {

enum class DnsView {
  Public,
  Internal,
};
CORVEL_DESCRIBED_ENUM(DnsView);

enum class DnsVisibility {
  Public,
  Internal,
  Both,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(DnsVisibility);

struct DnsRecordData {
  struct A {
    Ipv4Addr address;
    CORVEL_DESCRIBED;
  };
  struct Aaaa {
    Ipv6Addr address;
    CORVEL_DESCRIBED;
  };
  struct Txt {
    std::vector<std::string> strings;
    CORVEL_DESCRIBED;
  };
  struct Ns {
    std::string nsdname;
    CORVEL_DESCRIBED;
  };
  struct Soa {
    std::string mname;
    std::string rname;
    uint32_t refresh = 0;
    uint32_t retry = 0;
    uint32_t expire = 0;
    uint32_t minimum = 0;
    CORVEL_DESCRIBED;
  };
  struct Caa {
    uint8_t flags = 0;
    std::string tag;
    std::string value;
    CORVEL_DESCRIBED;
  };
  struct Unknown {};
  CORVEL_ONE_OF(DnsRecordData, A, Aaaa, Txt, Ns, Soa, Caa, Unknown);
};

struct DnsRecordSource {
  struct Answers {};
  struct InfraZone {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct Acme {};
  struct Unknown {};
  CORVEL_ONE_OF(DnsRecordSource, Answers, InfraZone, Acme, Unknown);

  /// The key of the source's record set in a zone: "answers", "acme" or "infra_zone/<id>". The
  /// unknown source has none, and owns no records.
  std::optional<std::string> key_tag() const;
};

struct NewDnsRecord {
  std::string name;
  uint32_t ttl = 0;
  DnsVisibility visibility = DnsVisibility::Unknown;
  DnsRecordData data;
  CORVEL_DESCRIBED;
};

struct DnsRecord {
  std::string name;
  uint32_t ttl = 0;
  DnsVisibility visibility = DnsVisibility::Unknown;
  DnsRecordData data;
  DnsRecordSource source;
  CORVEL_DESCRIBED;
};

/// Whether the record is served on the view: never with unknown data, always on the internal
/// view otherwise, and on the public one only when it is public or both.
bool served_in(const DnsRecord& record, DnsView view);

/// The A records that an active infra zone with a control address publishes, its alias first and
/// then the service names of its kind, each with a TTL of 30.
std::vector<NewDnsRecord> infra_zone_dns_records(const InfraZone& zone);

}  // namespace corvel::store
