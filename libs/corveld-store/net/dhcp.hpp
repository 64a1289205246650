// DHCPv4 inside a VPC: the pool settings and options of its segment, the addresses pinned to MACs
// by an operator, and the address each MAC holds. MACs are held in canonical form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct DhcpOptionRaw {
  uint8_t code = 0;
  std::vector<uint8_t> value;
  CORVEL_DESCRIBED;
};

struct DhcpPool {
  Uuid vpc_id;
  uint32_t lease_seconds_default = 0;
  std::vector<Ipv4Addr> excluded_ipv4;
  std::vector<DhcpOptionRaw> additional_options;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct NewDhcpPool {
  uint32_t lease_seconds_default = 0;
  std::vector<Ipv4Addr> excluded_ipv4;
  std::vector<DhcpOptionRaw> additional_options;
  CORVEL_DESCRIBED;
};

struct DhcpReservation {
  Uuid vpc_id;
  std::string mac;
  Ipv4Addr ipv4;
  std::optional<std::string> hostname;
  std::vector<DhcpOptionRaw> per_mac_options;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewDhcpReservation {
  std::string mac;
  Ipv4Addr ipv4;
  std::optional<std::string> hostname;
  std::vector<DhcpOptionRaw> per_mac_options;
  CORVEL_DESCRIBED;
};

/// Whether `ipv4` may be reserved for `mac` in a VPC with `vpc_block`: inside the block when the
/// VPC has one, no subnet's platform address (`platform_reserved`), and the address of the MAC's
/// reservation there (`held`), if it has one. Refusals are conflicts.
Result<> check_dhcp_reservation(const std::optional<Cidr>& vpc_block, Ipv4Addr ipv4,
                                bool platform_reserved, std::string_view mac,
                                const DhcpReservation* held);

struct DhcpLease {
  Uuid vpc_id;
  std::string mac;
  Ipv4Addr ipv4;
  Uuid instance_id;
  Uuid nic_id;
  std::optional<uint8_t> last_msg_type;
  std::optional<uint32_t> last_xid;
  std::optional<Time> last_renewed_at;
  Time created_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
