// The network interfaces of instances, the layer-2 segments (NIC tags) that compute nodes
// provide, and DHCP within a VPC: its pool, the addresses operators pin to MACs and the leases
// handed out. MACs are read in any form `canonical_mac` accepts and kept in its form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/net/dhcp.hpp"
#include "corveld-store/net/nic_tags.hpp"
#include "corveld-store/net/nics.hpp"

namespace corvel::store {

/// Which NICs a page walks: a subnet's, an instance's, or the one holding an address.
struct NicListScope {
  struct Subnet {
    Uuid subnet_id;
  };
  struct Instance {
    Uuid instance_id;
  };
  struct Address {
    IpAddr address;
  };
  std::variant<Subnet, Instance, Address> of;
};

class NicStore {
 public:
  virtual ~NicStore();

  virtual Result<Nic> get_nic(const Uuid& id) = 0;
  /// The NIC whose primary address of that family this is; an IPv4 address never matches an
  /// IPv6 one.
  virtual Result<Nic> find_nic_by_ip(IpAddr address) = 0;
  virtual Result<Page<Nic>> list_nics_page(NicListScope scope, std::optional<Uuid> after,
                                           uint64_t limit) = 0;
  /// In no fixed order.
  virtual Result<std::vector<Nic>> list_nics_by_subnet(const Uuid& subnet_id) = 0;
  virtual Result<std::vector<Nic>> list_nics_for_instance(const Uuid& instance_id) = 0;

  virtual Result<NicTag> create_nic_tag(NewNicTag tag) = 0;
  virtual Result<NicTag> get_nic_tag(const Uuid& id) = 0;
  /// By name, in byte order.
  virtual Result<std::vector<NicTag>> list_nic_tags() = 0;
  virtual Result<Page<NicTag>> list_nic_tags_page(std::optional<Uuid> after, uint64_t limit) = 0;
  /// Refused while a subnet names the tag; the inventories that list it stay as they are.
  virtual Result<> delete_nic_tag(const Uuid& id) = 0;

  /// Replaces the node's inventory whole, as given.
  virtual Result<> publish_cn_nic_tags(CnNicTagInventory inventory) = 0;
  /// None when the node never published one.
  virtual Result<std::optional<CnNicTagInventory>> get_cn_nic_tags(const Uuid& cn) = 0;
  /// By node id.
  virtual Result<std::vector<CnNicTagInventory>> list_cn_nic_tags() = 0;
  virtual Result<Page<CnNicTagInventory>> list_cn_nic_tags_page(std::optional<Uuid> after,
                                                                uint64_t limit) = 0;

  /// Stores the VPC's pool whole, keeping when it was first set.
  virtual Result<DhcpPool> set_dhcp_pool(const Uuid& vpc_id, NewDhcpPool pool) = 0;
  virtual Result<std::optional<DhcpPool>> get_dhcp_pool(const Uuid& vpc_id) = 0;
  virtual Result<> clear_dhcp_pool(const Uuid& vpc_id) = 0;

  /// Pins a MAC to an address of the VPC's block that no platform zone holds; again with the
  /// same address rewrites it, with another is refused.
  virtual Result<DhcpReservation> create_dhcp_reservation(const Uuid& vpc_id,
                                                          NewDhcpReservation reservation) = 0;
  virtual Result<DhcpReservation> get_dhcp_reservation(const Uuid& vpc_id,
                                                       std::string_view mac) = 0;
  virtual Result<> delete_dhcp_reservation(const Uuid& vpc_id, std::string_view mac) = 0;
  /// By MAC.
  virtual Result<std::vector<DhcpReservation>> list_dhcp_reservations(const Uuid& vpc_id) = 0;

  /// Stores the lease under its VPC and MAC, replacing one there, as the MAC's latest lease.
  virtual Result<DhcpLease> record_dhcp_lease(DhcpLease lease) = 0;
  virtual Result<DhcpLease> get_dhcp_lease(const Uuid& vpc_id, std::string_view mac) = 0;
  virtual Result<> delete_dhcp_lease(const Uuid& vpc_id, std::string_view mac) = 0;
  /// The oldest first.
  virtual Result<std::vector<DhcpLease>> list_dhcp_leases(const Uuid& vpc_id) = 0;
  /// By VPC, then the oldest first.
  virtual Result<std::vector<DhcpLease>> list_all_dhcp_leases() = 0;
  /// The latest recorded of the leases the MAC holds in any VPC.
  virtual Result<DhcpLease> find_dhcp_lease_by_mac(std::string_view mac) = 0;
};

}  // namespace corvel::store
