// The control-network addresses of the founder's successors, chosen clear of every address the
// plan already gives out. Pure: nothing is read or written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

struct PivotAddresses {
  Ipv4Addr fdb;      ///< Of corvel-fdb1.
  Ipv4Addr corveld;  ///< Of corvel-corveld1.
};

/// Always two different addresses, the same ones for the same plan.
Result<PivotAddresses> plan_pivot_addresses(const Plan& plan, const DnsGenesis* dns);

/// The lowest address of the infra range that `used` lacks; without a range, the lowest host from
/// 2 to 254 of the /24 of `used`'s first address.
Result<Ipv4Addr> next_free_control_ip(const std::vector<Ipv4Addr>& used,
                                      const std::optional<std::pair<Ipv4Addr, Ipv4Addr>>& range);

/// The data center's own DNS edge first, then the upstream resolver.
std::vector<std::string> dnsedge_first_resolvers(std::string_view first,
                                                 const std::optional<std::string>& second);

}  // namespace corveladm::setup
