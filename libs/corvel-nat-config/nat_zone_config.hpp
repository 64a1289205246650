// The document that configures a NAT zone at its first boot: the gateway it realises, its two
// interfaces, the public source address, the address ranges it translates or must not reach, its
// translation limits and, optionally, the sandbox egress section.
//
// The document enforces nothing beyond its types; `to_json` and `from_json` never validate the
// egress section (see `EgressConfig::validate`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-nat-config/egress.hpp"
#include "corvel-nat-config/ip_network.hpp"
#include "corvel-record/described.hpp"

namespace corvel::nat {

/// The guest-metadata key under which the zone finds the compact JSON of its document.
inline constexpr std::string_view NAT_CONFIG_METADATA_KEY = "corvel:nat_config";

struct NatZoneConfig {
  uint16_t schema_version = 0;
  Uuid nat_gateway_id;
  uint64_t generation = 0;
  uint64_t placement_epoch = 0;
  std::string internal_interface;
  std::string external_interface;
  IpAddr public_address;
  std::vector<IpNetwork> vpc_cidrs;
  std::vector<IpNetwork> snat_sources;
  std::vector<IpNetwork> forbidden_dst;
  uint32_t state_max = 0;
  std::pair<uint16_t, uint16_t> port_range;  ///< Low, high; never compared.
  uint32_t internal_mtu = 0;
  uint32_t external_mtu = 0;
  std::optional<EgressConfig> egress;
  CORVEL_DESCRIBED;
};

/// Compact JSON: no whitespace, members in declaration order, `egress` left out when absent.
Result<std::string> to_json(const NatZoneConfig& config);

/// Reads the object or the array form; a failure reads "{message} at line {} column {}".
Result<NatZoneConfig> from_json(std::string_view text);

}  // namespace corvel::nat
