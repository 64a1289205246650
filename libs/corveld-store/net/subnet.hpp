// The subnet, the unit of address space: a VPC subnet carved out of its VPC's blocks, or an
// operator's external range of public addresses, told apart by its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

enum class NetworkKind {
  Internal,
  External,
  Fabric,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(NetworkKind);

enum class AddressPurpose {
  NatGateway,
  FloatingIp,
  ExternalIp,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(AddressPurpose);

/// The purpose with an underscore, as refusals name it: "nat_gateway".
std::string_view purpose_key(AddressPurpose purpose);

/// What a range stored before it declared its purposes serves: NAT gateways and floating IPs.
std::set<AddressPurpose> default_address_purposes();

enum class SubnetDeletionState {
  InProgress,
  Failed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(SubnetDeletionState);

/// Refuses a block read into the member of the other family.
Result<> blocks_of_their_family(const std::optional<Cidr>& ipv4_block,
                                const std::optional<Cidr>& ipv6_block);

template <class T>
Result<> check_block_families(const T& value) {
  return blocks_of_their_family(value.ipv4_block, value.ipv6_block);
}

struct SubnetDeletion {
  SubnetDeletionState state = SubnetDeletionState::Unknown;
  std::optional<std::string> reason;
  Time since;
  CORVEL_DESCRIBED;
};

/// One party's claim on a subnet's delete, held while the delete is in progress.
struct SubnetDeleteClaim {
  Uuid holder;
  Time claimed_at;
  CORVEL_DESCRIBED;
};

struct Subnet {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  Uuid route_table_id;
  std::string name;
  std::string description;
  std::optional<Cidr> ipv4_block;
  std::optional<Cidr> ipv6_block;
  NetworkKind kind = NetworkKind::Internal;
  std::optional<Uuid> nic_tag;
  std::optional<uint16_t> vlan_id;
  std::optional<Ipv4Addr> provision_start_ipv4;
  std::optional<Ipv4Addr> provision_end_ipv4;
  std::optional<Ipv6Addr> provision_start_ipv6;
  std::optional<Ipv6Addr> provision_end_ipv6;
  std::set<AddressPurpose> purposes = default_address_purposes();
  std::optional<Ipv4Addr> gateway_ipv4;
  std::optional<Ipv6Addr> gateway_ipv6;
  std::optional<std::string> gateway_mac;
  std::vector<Ipv4Addr> reserved_ipv4;
  std::vector<Ipv6Addr> reserved_ipv6;
  std::optional<uint32_t> mtu;
  std::vector<IpAddr> resolvers;
  std::vector<Uuid> owner_silos;
  std::optional<Ipv4Addr> platform_reserved_ipv4;
  std::optional<Ipv6Addr> platform_reserved_ipv6;
  std::optional<SubnetDeletion> deletion;
  bool ssh_relay_enabled = true;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewSubnet {
  std::string name;
  std::optional<std::string> description;
  std::optional<Cidr> ipv4_block;
  std::optional<Cidr> ipv6_block;
  bool ssh_relay_enabled = true;
  CORVEL_DESCRIBED;
};

struct NewExternalSubnet {
  std::string name;
  std::optional<std::string> description;
  std::optional<Cidr> ipv4_block;
  std::optional<Cidr> ipv6_block;
  Uuid nic_tag;
  std::optional<uint16_t> vlan_id;
  std::optional<Ipv4Addr> provision_start_ipv4;
  std::optional<Ipv4Addr> provision_end_ipv4;
  std::optional<Ipv6Addr> provision_start_ipv6;
  std::optional<Ipv6Addr> provision_end_ipv6;
  std::vector<Uuid> owner_silos;
  std::set<AddressPurpose> purposes;
  std::optional<Ipv4Addr> gateway_ipv4;
  std::optional<Ipv6Addr> gateway_ipv6;
  std::optional<std::string> gateway_mac;
  std::vector<Ipv4Addr> reserved_ipv4;
  std::vector<Ipv6Addr> reserved_ipv6;
  std::optional<uint32_t> mtu;
  std::vector<IpAddr> resolvers;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
