/*
 * Works out the address and networking for a new boot record from the boot policy, and maps a bond
 * member's MAC to the bond's identity. The pool supplies the common settings; a declared node adds
 * its own. Nothing is reserved here, so the caller must record the address before allocating
 * again.
 */
#include "corveld-store/compute/cn_boot_networking.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/net/allocate.hpp"

namespace corvel::store {
namespace {

// The first node listing the MAC wins. Comparison is exact, so the MAC must be canonical; the
// pointer lives as long as the policy.
const DeclaredBootNode* declaring(const BootPolicy& policy, std::string_view mac) {
  for (const auto& node : policy.declared_nodes) {
    if (std::ranges::find(node.member_macs, mac) != node.member_macs.end()) return &node;
  }
  return nullptr;
}

}  // namespace

std::optional<CnBootNetworking> allocate_cn_boot_networking(const BootPolicy& policy,
                                                            const std::set<Ipv4Addr>& taken,
                                                            std::string_view mac) {
  if (!policy.admin_network) return std::nullopt;
  const auto& pool = *policy.admin_network;
  auto reserved = taken;
  // The gateway may lie inside the provisioning window and must not be handed to a node.
  if (pool.gateway) reserved.insert(*pool.gateway);
  const auto address = allocate_ipv4_in_range(pool.ipv4_block, pool.provision_start_ipv4,
                                              pool.provision_end_ipv4, reserved);
  if (!address) return std::nullopt;

  NetworkingSpec spec{.netmask = *pool.ipv4_block.netmask().v4(),
                      .gateway = pool.gateway,
                      .resolvers = pool.resolvers,
                      .dns_domain = pool.dns_domain};
  if (const auto* node = declaring(policy, mac)) {
    spec.hostname = node->hostname;
    // A bond needs two members; a single MAC gets no aggregation.
    if (node->member_macs.size() >= 2) {
      spec.aggregation = CnAggregation{
          .name = node->aggr_name, .lacp_mode = node->lacp_mode, .member_macs = node->member_macs};
    }
    spec.extra_nic_tags = node->nic_tags;
    spec.extra_aggregations = node->extra_aggrs;
    spec.extra_nic_links = node->extra_nics;
  }
  return CnBootNetworking{*address, std::move(spec)};
}

std::string bond_canonical_mac(const BootPolicy& policy, std::string_view mac) {
  const auto* node = declaring(policy, mac);
  // A match guarantees a non-empty member list, so front is valid.
  return std::string(node ? std::string_view(node->member_macs.front()) : mac);
}

Error bond_alias_conflict_error(std::string_view member_mac, std::string_view identity_mac) {
  return conflict(
      "mac {} is a declared bond member of {} but has its own active boot record; decommission "
      "{} or amend declared_nodes",
      member_mac, identity_mac, member_mac);
}

}  // namespace corvel::store
