// The firewall rules the control plane writes on its own: a VPC's intra-VPC rules, which let its
// instances reach each other, and a subnet's platform-access rules, which let the subnet's SSH
// relay reach its instances. The builders refuse nothing; the store keeps a seeded rule only when
// its VPC has no rule of that name yet.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

/// The IPv4 rule (first id) when the VPC has an IPv4 block, then the IPv6 rule (second id).
std::vector<FirewallRule> intra_vpc_rules(const Vpc& vpc, const std::array<Uuid, 2>& ids, Time now);

/// The IPv4 rule (first id) for an IPv4 relay address, then the IPv6 rule (second id); each
/// reaches the subnet's block of its family, or every instance when the subnet has none.
std::vector<FirewallRule> platform_access_rules(const Vpc& vpc, const Subnet& subnet,
                                                std::optional<Ipv4Addr> relay_ipv4,
                                                std::optional<Ipv6Addr> relay_ipv6,
                                                const std::array<Uuid, 2>& ids, Time now);

std::string platform_access_rule_name(const Uuid& subnet_id);
std::string platform_access_rule_name_v6(const Uuid& subnet_id);

}  // namespace corvel::store
