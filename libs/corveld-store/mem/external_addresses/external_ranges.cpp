// Allocations in the external ranges for a holder the caller names, their release, and the
// address that a platform zone keeps in an overlay subnet.
#include <set>

#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/external_allocation.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/net/allocate.hpp"

namespace corvel::store::mem {
namespace {

/// One complete allocation in one range, as `allocate_external_ip` and each try of a pool walk
/// make it.
Result<IpAddr> allocate_in_range(Inner& inner, const Uuid& subnet_id, AddressFamily family,
                                 AddressPurpose purpose, const Uuid& holder) {
  // The range is copied out of the store, and an unknown id returns here before anything is
  // allocated.
  const Subnet range = *TRY(stored(inner.net->subnets, subnet_id));
  if (range.kind != NetworkKind::External) {
    return Error::of(StoreError{StoreError::NotExternalSubnet{subnet_id}});
  }
  // The last argument is the silo the address is claimed for. Callers on this path name only a
  // holder, so none is passed, while the floating IP path passes the silo of its tenant.
  auto address = alloc_external_in_subnet(inner, range, family, purpose, holder, std::nullopt);
  if (!address) {
    const auto* cause = address.error().find<StoreError>();
    // Only a conflict is reworded, to put the range's id in front of its text. Any other error
    // passes through unchanged, so `is_miss` can still tell the kinds apart.
    if (const auto* refused = cause ? cause->get_if<StoreError::Conflict>() : nullptr) {
      return conflict("external range {}: {}", subnet_id.to_string(), refused->text);
    }
  }
  return address;
}

bool has_block(const Subnet& subnet, AddressFamily family) {
  return family == AddressFamily::V4 ? subnet.ipv4_block.has_value()
                                     : subnet.ipv6_block.has_value();
}

/// A member's refusal that the walk counts as a miss and goes on past.
bool is_miss(const Error& error) {
  // An error that carries no `StoreError` gives null here and is therefore not a miss, which ends
  // the walk.
  const auto* cause = error.find<StoreError>();
  return cause && (cause->is<StoreError::NotFound>() || cause->is<StoreError::Conflict>() ||
                   cause->is<StoreError::ExternalPoolExhausted>() ||
                   cause->is<StoreError::NotExternalSubnet>());
}

/// Removes the holder's entry of the address when the holder holds it; another holder's entry is
/// refused.
template <class Address>
Result<> release_held(std::map<Address, std::string>& holders, const Address& address,
                      const std::string& expected) {
  const auto found = holders.find(address);
  // An address without an entry counts as released, so repeating a release succeeds.
  if (found == holders.end()) return {};
  // The whole holder string is compared, kind and id together, so the same id under another kind
  // is refused too.
  if (found->second != expected) {
    return conflict("public address {} is held by {}, not {}", address.to_string(), found->second,
                    expected);
  }
  holders.erase(found);
  return {};
}

// Collects the primary addresses, of the family that `primary` selects, from the NICs indexed
// under the subnet. NICs without such an address are skipped. The lookup is dereferenced
// unchecked, so the index must list only ids that still have a NIC.
template <class Address>
std::set<Address> nic_addresses(const Nics& nics, const Uuid& subnet_id,
                                std::optional<Address> Nic::* primary) {
  std::set<Address> taken;
  for (const Uuid& id : nics.nics_by_subnet.ids(subnet_id)) {
    if (const auto& address = nics.find(id)->*primary) taken.insert(*address);
  }
  return taken;
}

}  // namespace

// Does the whole allocation in one change, so the range's kind is checked and its address taken
// against the same state. The family is the caller's choice, with no fallback to the other one.
Result<IpAddr> MemExternalAddresses::allocate_external_ip(const Uuid& subnet_id, bool ipv6,
                                                          AddressPurpose purpose,
                                                          const Uuid& holder) {
  return frame_.change(writes("allocate_external_ip"), [&](Inner& inner) {
    return allocate_in_range(inner, subnet_id, ipv6 ? AddressFamily::V6 : AddressFamily::V4,
                             purpose, holder);
  });
}

// Tries the members in pool order and returns the first address obtained. With members A, B and C
// and a V6 request, an external A without an IPv6 block is left out, an exhausted B is noted as a
// miss, and C then supplies the address.
Result<IpAddr> MemExternalAddresses::allocate_external_ip_from_pool(const Uuid& pool_id,
                                                                    AddressFamily family,
                                                                    AddressPurpose purpose,
                                                                    const Uuid& holder) {
  // The members are read once; each try then takes the lock for itself, so what changes between
  // two tries is seen by the later one.
  auto members = frame_.look(
      reads("allocate_external_ip_from_pool"),
      [&](const Inner& inner) -> Result<std::vector<Uuid>> {
        const NetworkPool* pool = TRY(stored(inner.net->network_pools, pool_id));
        std::vector<Uuid> tried;
        for (const Uuid& member : pool->networks) {
          const Subnet* subnet = inner.net->subnets.find(member);
          // Only an external range that lacks the family's block is dropped silently. A member
          // that is unknown or not external stays in the list, so that its refusal is noted among
          // the misses.
          if (subnet && subnet->kind == NetworkKind::External && !has_block(*subnet, family)) {
            continue;
          }
          tried.push_back(member);
        }
        return tried;
      });
  if (!members) return std::move(members.error());
  PoolMisses misses;
  for (const Uuid& member : *members) {
    auto address = frame_.change(writes("allocate_external_ip"), [&](Inner& inner) {
      return allocate_in_range(inner, member, family, purpose, holder);
    });
    if (address) return address;
    // An error that is not a miss is returned as it is, and later members are not tried.
    if (!is_miss(address.error())) return address;
    misses.note(member, address.error());
  }
  // Reached when each tried member missed, and also when the list was empty because no member
  // could serve the family.
  return misses.refusal(fmt::format("network pool {} has no free {} address", pool_id.to_string(),
                                    family == AddressFamily::V4 ? "V4" : "V6"));
}

// Frees the address only for the holder that `public_ip_holder` spells from the kind and id given.
// The address's own family decides which of the two holder maps is searched.
Result<> MemExternalAddresses::release_external_ip(IpAddr address, std::string_view holder_kind,
                                                   const Uuid& holder) {
  const std::string expected = public_ip_holder(holder_kind, holder);
  return frame_.change(writes("release_external_ip"), [&](Inner& inner) -> Result<> {
    NetArea& net = *inner.net;
    if (const auto v4 = address.v4()) return release_held(net.public_ipv4_holders, *v4, expected);
    return release_held(net.public_ipv6_holders, *address.v6(), expected);
  });
}

// Gives the subnet one reserved address per block it has and records them on the subnet row, so
// later calls return the same addresses instead of picking again.
Result<PlatformSubnetReservation> MemExternalAddresses::reserve_platform_subnet_address(
    const Uuid& subnet_id) {
  return frame_.change(
      writes("reserve_platform_subnet_address"),
      [&](Inner& inner) -> Result<PlatformSubnetReservation> {
        NetArea& net = *inner.net;
        const Subnet* subnet = TRY(stored(net.subnets, subnet_id));
        if (subnet->kind == NetworkKind::External) {
          return conflict("subnet {} is external; platform zones live on overlay subnets",
                          subnet_id.to_string());
        }
        // A reservation in either family is enough to answer from the row; the other family may
        // then be empty in the answer.
        if (subnet->platform_reserved_ipv4 || subnet->platform_reserved_ipv6) {
          return PlatformSubnetReservation{subnet->platform_reserved_ipv4,
                                           subnet->platform_reserved_ipv6};
        }
        PlatformSubnetReservation picked;
        if (subnet->ipv4_block) {
          // The picker is given the addresses NICs already use, so that the reserved slot does not
          // land on one of them.
          const auto taken = nic_addresses<Ipv4Addr>(net.nics, subnet_id, &Nic::primary_ipv4);
          picked.ipv4 = TRY(pick_platform_slot_v4(*subnet->ipv4_block, taken, subnet_id));
        }
        if (subnet->ipv6_block) {
          const auto taken = nic_addresses<Ipv6Addr>(net.nics, subnet_id, &Nic::primary_ipv6);
          picked.ipv6 = TRY(pick_platform_slot_v6(*subnet->ipv6_block, taken, subnet_id));
        }
        // Both families are picked before the row is touched, so a failed IPv6 pick leaves no IPv4
        // reservation behind.
        TRY(net.subnets.modify(subnet_id, [&](Subnet& reserved) {
          reserved.platform_reserved_ipv4 = picked.ipv4;
          reserved.platform_reserved_ipv6 = picked.ipv6;
        }));
        return picked;
      });
}

}  // namespace corvel::store::mem
