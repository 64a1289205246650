// The specification of one infra zone (the zone, its image, its size, its NICs and its first-boot
// metadata) and the zone-creation payload of the host's VM tool that it becomes. Setup renders the
// payload on the founder host; the node agent renders the same payload from the JSON form that the
// infra-zone provision operation carries.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/infra/zone_kind.hpp"

namespace corvel::store {

/// Text keys to text values, in byte order of the keys.
using ZoneMetadata = std::map<std::string, std::string>;

struct InfraZoneNic {
  std::string interface;
  std::string nic_tag;
  std::string ip;
  std::optional<std::string> netmask;
  std::optional<std::string> gateway;
  std::optional<uint16_t> vlan_id;
  std::optional<uint32_t> mtu;
  bool primary = false;
  std::optional<std::string> mac;  ///< Canonical lower-case, colon-separated.
  std::optional<Uuid> zephrun_port;
  std::optional<bool> allow_ip_spoofing;
  std::optional<bool> allow_mac_spoofing;
  std::optional<bool> allow_restricted_traffic;
  std::vector<std::string> allowed_ips;
  CORVEL_DESCRIBED;
};

/// Where to fetch an image that the target host does not have installed yet.
struct InfraImageSource {
  std::string manifest_url;
  std::string content_url;
  std::string sha256;
  uint64_t size_bytes = 0;
  CORVEL_DESCRIBED;
};

/// What the FoundationDB zone's `FDB_TLS_KEY` says.
enum class FdbTlsMode { Off, Mixed, Only };
CORVEL_DESCRIBED_ENUM(FdbTlsMode);

inline constexpr std::string_view FDB_TLS_KEY = "corvel:fdb_tls";

struct InfraZoneSpec {
  Uuid zone_uuid;
  InfraZoneKind kind;
  std::string alias;
  Uuid image_uuid;
  std::optional<InfraImageSource> image_source;
  uint64_t ram_mb = 0;
  uint32_t cpu_cap = 0;
  uint64_t quota_gb = 0;
  bool delegate_dataset = true;
  std::vector<InfraZoneNic> nics;
  std::vector<std::string> resolvers;
  ZoneMetadata customer_metadata;  ///< Holds secrets: never shown in a debug form.
  ZoneMetadata internal_metadata;
  CORVEL_DESCRIBED;
};

/// The NIC's object of the create payload.
record::Value nic_payload(const InfraZoneNic& nic);

/// The whole create payload. Nothing is checked: the payload's consumer refuses what it must.
record::Value infra_zone_payload(const InfraZoneSpec& spec);

}  // namespace corvel::store
