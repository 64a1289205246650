// Public address space: the external subnets it is carved from, the pools that walk them in
// order, and the floating IPs that projects hold.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/net/floating_ip.hpp"
#include "corveld-store/net/nic_tags.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store {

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
};

}  // namespace corvel::store
