/*
 * Gathers the addresses in use in a subnet, with one template serving both IP families: stored
 * NICs first, then the request's own picks.
 */
#include "corveld-store/mem/instances/picked_nic_addresses.hpp"

#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

template <class Address, class Primary>
std::set<Address> taken(const Inner& inner, const Uuid& subnet_id,
                        const std::vector<std::pair<Uuid, Address>>& picks, Primary primary) {
  std::set<Address> addresses;
  const auto& nics = inner.net->nics;
  for (const Uuid& id : nics.nics_by_subnet.ids(subnet_id)) {
    // The member pointer selects the address family; a NIC with no address of that family adds
    // nothing.
    if (const auto& address = std::invoke(primary, *nics.find(id))) addresses.insert(*address);
  }
  for (const auto& [subnet, address] : picks) {
    // The picks span all subnets of the request, hence the filter.
    if (subnet == subnet_id) addresses.insert(address);
  }
  return addresses;
}

}  // namespace

std::set<Ipv4Addr> PickedNicAddresses::taken_v4(const Inner& inner, const Uuid& subnet_id) const {
  return taken(inner, subnet_id, ipv4_picks_, &Nic::primary_ipv4);
}

std::set<Ipv6Addr> PickedNicAddresses::taken_v6(const Inner& inner, const Uuid& subnet_id) const {
  return taken(inner, subnet_id, ipv6_picks_, &Nic::primary_ipv6);
}

}  // namespace corvel::store::mem
