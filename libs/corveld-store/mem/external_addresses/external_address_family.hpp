// `ExternalAddressStore` in memory. Its bodies are split by subject: external_addresses.cpp holds
// the listings of ranges, pools and floating IPs; external_ranges.cpp the allocations and
// releases in the ranges and the platform address of an overlay subnet; external_ips.cpp the
// external IPs of projects with their quarantine and sweep; floating_ips.cpp floating IPs;
// network_pools.cpp the pools; external_subnets.cpp the ranges themselves, and
// held_addresses.cpp what the addresses held in a range allow of its configuration;
// external_ip_usage.cpp the pages, event log and usage of external IPs and the silo policies.
#pragma once

#include "corveld-store/contract/external_address_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

/// Whether the addresses held in the range allow it the new configuration.
Result<> check_external_config_holders(const Inner& inner, const Subnet& subnet,
                                       const ExternalSubnetConfiguration& configuration,
                                       bool gateways_changed);

class MemExternalAddresses final : public ExternalAddressStore {
 public:
  explicit MemExternalAddresses(Frame& frame) : frame_(frame) {}

  Result<Page<Subnet>> list_external_subnets_page(std::optional<Uuid> after,
                                                  uint64_t limit) override;
  Result<Page<NetworkPool>> list_network_pools_page(std::optional<Uuid> after,
                                                    uint64_t limit) override;
  Result<Page<FloatingIp>> list_floating_ips_page(const Uuid& project_id, std::optional<Uuid> after,
                                                  uint64_t limit) override;
  Result<std::vector<FloatingIp>> list_floating_ips_in_project(const Uuid& project_id) override;
  Result<std::vector<FloatingIp>> list_floating_ips_hosted_on_cn(const Uuid& cn) override;

  Result<Subnet> create_external_subnet(NewExternalSubnet request) override;
  Result<std::pair<Subnet, Subnet>> configure_external_subnet(
      const Uuid& id, ExternalSubnetConfiguration configuration) override;
  Result<std::pair<Subnet, Subnet>> configure_external_subnet_gateway_mac(
      const Uuid& id, std::optional<std::string> mac) override;
  Result<ExternalSubnetFill> fill_external_subnet_from_answers(const Uuid& id,
                                                               NewExternalSubnet answers,
                                                               AuditOutboxEntry audit) override;
  Result<Subnet> retire_external_subnet(const Uuid& id) override;
  Result<std::vector<Subnet>> list_external_subnets() override;

  Result<IpAddr> allocate_external_ip(const Uuid& subnet_id, bool ipv6, AddressPurpose purpose,
                                      const Uuid& holder) override;
  Result<IpAddr> allocate_external_ip_from_pool(const Uuid& pool_id, AddressFamily family,
                                                AddressPurpose purpose,
                                                const Uuid& holder) override;
  Result<> release_external_ip(IpAddr address, std::string_view holder_kind,
                               const Uuid& holder) override;
  Result<PlatformSubnetReservation> reserve_platform_subnet_address(const Uuid& subnet_id) override;

  Result<NetworkPool> create_network_pool(NewNetworkPool request) override;
  Result<NetworkPool> get_network_pool(const Uuid& id) override;
  Result<> delete_network_pool(const Uuid& id) override;
  Result<std::vector<NetworkPool>> list_network_pools() override;

  Result<FloatingIp> create_floating_ip(const Uuid& tenant_id, const Uuid& project_id,
                                        NewFloatingIp request) override;
  Result<FloatingIp> get_floating_ip(const Uuid& id) override;
  Result<FloatingIp> attach_floating_ip(const Uuid& id, const Uuid& nic_id) override;
  Result<FloatingIp> attach_floating_ip_cas(const Uuid& id, const Uuid& nic_id,
                                            std::optional<Uuid> expected_hosted_cn) override;
  Result<FloatingIp> detach_floating_ip(const Uuid& id) override;
  Result<> delete_floating_ip(const Uuid& id) override;

  Result<ExternalIp> create_external_ip(const Uuid& id, const Uuid& tenant_id,
                                        const Uuid& project_id, ExternalIpKind kind,
                                        NewExternalIp request, Time now) override;
  Result<ExternalIp> get_external_ip(const Uuid& id) override;
  Result<Page<ExternalIp>> list_external_ips_page(ExternalIpListScope scope,
                                                  std::optional<Uuid> after,
                                                  uint64_t limit) override;
  Result<std::vector<ExternalIpEventEntry>> list_external_ip_events(
      std::optional<std::string> after, uint64_t limit) override;
  Result<ExternalIpUsage> external_ip_usage(const Uuid& tenant_id) override;
  Result<SiloExternalIpPolicy> get_silo_external_ip_policy(const Uuid& silo_id) override;
  Result<SiloExternalIpPolicy> put_silo_external_ip_policy(const Uuid& silo_id,
                                                           SiloExternalIpPolicy policy,
                                                           Time at) override;
  Result<ExternalIp> release_external_ip_record(const Uuid& id, Time now) override;
  Result<uint64_t> free_released_external_ips(Time now, uint64_t limit) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
