// The admin networking that an automatically admitted compute node's boot record receives: an
// address from the site's pool and, when the answers declared the node, its hostname, bond and
// extra links. A bond's member MACs all stand for its first member.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/error.hpp"
#include "corveld-store/compute/boot_policy.hpp"
#include "corveld-store/net/boot_networking.hpp"

namespace corvel::store {

/// The admin address of a new boot record and the networking stamped beside it.
struct CnBootNetworking {
  Ipv4Addr address;
  NetworkingSpec networking;
};

/// None when the policy has no admin pool or its window is exhausted; the caller picks the error.
/// `mac` is the node's canonical boot identity.
std::optional<CnBootNetworking> allocate_cn_boot_networking(const BootPolicy& policy,
                                                            const std::set<Ipv4Addr>& taken,
                                                            std::string_view mac);

/// The first member MAC of the declared node that lists `mac`, or `mac` itself.
std::string bond_canonical_mac(const BootPolicy& policy, std::string_view mac);

/// The refusal of a bond member that still has an active boot record of its own.
Error bond_alias_conflict_error(std::string_view member_mac, std::string_view identity_mac);

}  // namespace corvel::store
