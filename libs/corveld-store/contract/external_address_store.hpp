// Public address space: the external subnets it is carved from, the pools that walk them in
// order, and the floating IPs that projects hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/net/address_family.hpp"
#include "corveld-store/net/floating_ip.hpp"
#include "corveld-store/net/nic_tags.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/services/external_ip.hpp"
#include "corveld-store/services/external_subnet.hpp"

namespace corvel::store {

/// The address a platform zone keeps in an overlay subnet, of each family the subnet has.
struct PlatformSubnetReservation {
  std::optional<Ipv4Addr> ipv4;
  std::optional<Ipv6Addr> ipv6;
  bool operator==(const PlatformSubnetReservation&) const = default;
};

/// Which external IPs a page lists: a project's or a tenant's (by `id`), or every one.
struct ExternalIpListScope {
  enum class Kind { Project, Tenant, All };
  Kind kind = Kind::All;
  Uuid id;
};

class ExternalAddressStore {
 public:
  virtual ~ExternalAddressStore();

  virtual Result<Page<Subnet>> list_external_subnets_page(std::optional<Uuid> after,
                                                          uint64_t limit) = 0;
  virtual Result<Page<NetworkPool>> list_network_pools_page(std::optional<Uuid> after,
                                                            uint64_t limit) = 0;

  virtual Result<Page<FloatingIp>> list_floating_ips_page(const Uuid& project_id,
                                                          std::optional<Uuid> after,
                                                          uint64_t limit) = 0;
  /// In no fixed order.
  virtual Result<std::vector<FloatingIp>> list_floating_ips_in_project(const Uuid& project_id) = 0;
  /// The floating IPs whose one-to-one NAT the node terminates, in no fixed order.
  virtual Result<std::vector<FloatingIp>> list_floating_ips_hosted_on_cn(const Uuid& cn) = 0;

  // The external ranges.

  /// A range under a name that stays taken, its blocks apart from every other range's.
  virtual Result<Subnet> create_external_subnet(NewExternalSubnet request) = 0;
  /// New purposes and gateways, as far as the addresses held in the range allow; the range
  /// before and after.
  virtual Result<std::pair<Subnet, Subnet>> configure_external_subnet(
      const Uuid& id, ExternalSubnetConfiguration configuration) = 0;
  /// None clears the MAC; the range before and after.
  virtual Result<std::pair<Subnet, Subnet>> configure_external_subnet_gateway_mac(
      const Uuid& id, std::optional<std::string> mac) = 0;
  /// Completes a range projected from the setup answers, filing the caller's audit entry with
  /// the change; a range that is not such a projection, or already filled, is left as it is.
  virtual Result<ExternalSubnetFill> fill_external_subnet_from_answers(const Uuid& id,
                                                                       NewExternalSubnet answers,
                                                                       AuditOutboxEntry audit) = 0;
  /// Empties its purposes: nothing more is allocated from it.
  virtual Result<Subnet> retire_external_subnet(const Uuid& id) = 0;
  /// By name.
  virtual Result<std::vector<Subnet>> list_external_subnets() = 0;

  // Addresses of the external ranges and what holds them.

  /// The lowest free address of one external range for the holder; the range must serve the
  /// purpose.
  virtual Result<IpAddr> allocate_external_ip(const Uuid& subnet_id, bool ipv6,
                                              AddressPurpose purpose, const Uuid& holder) = 0;
  /// Tries the pool's members in order, each try an allocation of its own; their refusals fold
  /// into one.
  virtual Result<IpAddr> allocate_external_ip_from_pool(const Uuid& pool_id, AddressFamily family,
                                                        AddressPurpose purpose,
                                                        const Uuid& holder) = 0;
  /// Gives the address back when the holder holds it; an address nobody holds is no refusal.
  virtual Result<> release_external_ip(IpAddr address, std::string_view holder_kind,
                                       const Uuid& holder) = 0;
  /// The address a platform zone keeps in the overlay subnet, picked once and kept.
  virtual Result<PlatformSubnetReservation> reserve_platform_subnet_address(
      const Uuid& subnet_id) = 0;

  // Network pools.

  virtual Result<NetworkPool> create_network_pool(NewNetworkPool request) = 0;
  virtual Result<NetworkPool> get_network_pool(const Uuid& id) = 0;
  /// Whatever refers to it.
  virtual Result<> delete_network_pool(const Uuid& id) = 0;
  /// By name.
  virtual Result<std::vector<NetworkPool>> list_network_pools() = 0;

  // Floating IPs of projects.

  /// The address comes from the one source the request names.
  virtual Result<FloatingIp> create_floating_ip(const Uuid& tenant_id, const Uuid& project_id,
                                                NewFloatingIp request) = 0;
  virtual Result<FloatingIp> get_floating_ip(const Uuid& id) = 0;
  /// Attaches to the NIC of an instance placed on a node, replacing any attachment.
  virtual Result<FloatingIp> attach_floating_ip(const Uuid& id, const Uuid& nic_id) = 0;
  /// The same, only while the node it is hosted on is the one the caller expects.
  virtual Result<FloatingIp> attach_floating_ip_cas(const Uuid& id, const Uuid& nic_id,
                                                    std::optional<Uuid> expected_hosted_cn) = 0;
  virtual Result<FloatingIp> detach_floating_ip(const Uuid& id) = 0;
  /// Refused while attached.
  virtual Result<> delete_floating_ip(const Uuid& id) = 0;

  // External IPs of projects.

  /// A held address of the configured pool under the caller's id, idempotent by that id: a
  /// repeat with the same tenant, project, name and kind answers the stored record.
  virtual Result<ExternalIp> create_external_ip(const Uuid& id, const Uuid& tenant_id,
                                                const Uuid& project_id, ExternalIpKind kind,
                                                NewExternalIp request, Time now) = 0;
  virtual Result<ExternalIp> get_external_ip(const Uuid& id) = 0;
  virtual Result<Page<ExternalIp>> list_external_ips_page(ExternalIpListScope scope,
                                                          std::optional<Uuid> after,
                                                          uint64_t limit) = 0;
  /// The usage events after the cursor, in commit order; each entry carries its own cursor.
  virtual Result<std::vector<ExternalIpEventEntry>> list_external_ip_events(
      std::optional<std::string> after, uint64_t limit) = 0;
  /// The addresses the tenant holds, floating IPs and quarantined ones counted, and its ceiling.
  virtual Result<ExternalIpUsage> external_ip_usage(const Uuid& tenant_id) = 0;
  /// The silo's billing switches; the default when none were stored.
  virtual Result<SiloExternalIpPolicy> get_silo_external_ip_policy(const Uuid& silo_id) = 0;
  /// Replaces them and logs the change; answers those in force before.
  virtual Result<SiloExternalIpPolicy> put_silo_external_ip_policy(const Uuid& silo_id,
                                                                   SiloExternalIpPolicy policy,
                                                                   Time at) = 0;
  /// Starts the address's quarantine; it keeps its address until the sweep frees it.
  virtual Result<ExternalIp> release_external_ip_record(const Uuid& id, Time now) = 0;
  /// Frees at most `limit` addresses whose quarantine is over, the longest due first.
  virtual Result<uint64_t> free_released_external_ips(Time now, uint64_t limit) = 0;
};

}  // namespace corvel::store
