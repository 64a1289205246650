// The addresses of the zones that genesis creates before any control plane can hand them out.
//
// They follow from the answers alone, and approved plan hashes rely on their staying as they are.
// A malformed network gives fewer allocations or none; validation says why.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/plan/services.hpp"

namespace corvel::config {

inline constexpr std::string_view DORVAD_ALIAS = "corvel-dorvad0";
inline constexpr std::string_view DNS_EDGE_ALIAS = "corvel-dnsedge0";

/// In the order of creation.
std::vector<std::string_view> genesis_aliases(const Answers& answers);

/// An alias that gets no address is left out.
std::vector<InfraAllocation> genesis_infra_allocations(const Answers& answers);

/// Null when that zone has no address.
const InfraAllocation* find_allocation(const std::vector<InfraAllocation>& allocations,
                                       std::string_view alias);

/// Where a network's infrastructure addresses come from.
struct InfraPool {
  Cidr subnet;
  AddressSpan range;
  AddressSet reserved;

  /// Nothing unless the network exists and its `cidr` and `infra_range` parse.
  static std::optional<InfraPool> of(const Network* network);
};

/// The `count` lowest addresses of the range that a host can have and that are neither reserved
/// nor occupied; nothing when there are fewer.
std::optional<std::vector<Ipv4Addr>> allocate_ipv4_inclusive(const InfraPool& pool,
                                                             const AddressSet& occupied,
                                                             size_t count);

struct ExternalNetwork {
  std::string name;
  AddressSpan range;
  AddressSet reserved;

  /// The lowest addresses that are not reserved; fewer than `count` when the range runs out.
  std::vector<Ipv4Addr> nameserver_addresses(size_t count) const;
};

/// The first network in name order, other than the admin network, whose `infra_range` parses.
std::optional<ExternalNetwork> external_dns_network(const Answers& answers);

/// What the nameservers take on that network.
AddressSet genesis_external_addresses_on(const Answers& answers, std::string_view network);

/// What the allocations and the nameservers take on that network.
AddressSet occupied_genesis_addresses_on(const Answers& answers,
                                         const std::vector<InfraAllocation>& allocations,
                                         std::string_view network);

}  // namespace corvel::config
