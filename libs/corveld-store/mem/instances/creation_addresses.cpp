/*
 * Plans the NICs of a new instance against the stored state and then stores them. The planning
 * functions take the state as const and return rows or a refusal; only `store_nics` changes
 * anything. The primary NIC's MAC comes first, then its addresses, then the extra NICs, with each
 * picked address noted so that later picks avoid it. The checks hold only while the state stays
 * unchanged, so planning and storing belong under one write lock.
 */
#include "corveld-store/mem/instances/creation_addresses.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/dhcp_leases.hpp"
#include "corveld-store/mem/routines/mint_unique_mac.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/net/allocate.hpp"

namespace corvel::store::mem {
namespace {

Error exhausted(const Uuid& subnet_id) {
  return Error::of(StoreError{StoreError::SubnetExhausted{subnet_id}});
}

Error platform_address_in_use(const Uuid& subnet_id, const std::string& address) {
  return conflict("subnet {}'s platform address {} is already in use", subnet_id.to_string(),
                  address);
}

/// The IPv4 address that a reservation, or else an earlier lease, ties to the MAC in the VPC.
std::optional<Ipv4Addr> sticky_ipv4(const NetArea& net, const Uuid& vpc_id,
                                    const std::string& mac) {
  const VpcMac key{vpc_id, mac};
  if (const DhcpReservation* reserved = net.dhcp_reservations.find(key)) return reserved->ipv4;
  if (const RecordedLease* leased = net.dhcp_leases.find(key)) return leased->lease.ipv4;
  return std::nullopt;
}

// A pinned address is taken exactly or refused, with no fallback to another, and `sticky` plays no
// part then. Without a pin the allocator chooses, given the sticky address, the addresses in use
// and the platform's reservation.
Result<Ipv4Addr> primary_ipv4(const Subnet& subnet, const Cidr& block,
                              const PlatformInstanceSpec& spec, const std::set<Ipv4Addr>& taken,
                              std::optional<Ipv4Addr> sticky) {
  if (const auto pinned = spec.pinned_primary_ipv4) {
    // Whether this spec may pin the address is settled before asking if it is in use, so a pin
    // that is not allowed gets that refusal even when the address is also taken.
    if (!spec.may_pin_ipv4(block, subnet.platform_reserved_ipv4, *pinned))
      return conflict("pinned primary ipv4 {} cannot be taken in subnet {}", pinned->to_string(),
                      subnet.id.to_string());
    if (taken.contains(*pinned)) return platform_address_in_use(subnet.id, pinned->to_string());
    return *pinned;
  }
  const auto address =
      allocate_nic_ipv4_sticky(block, taken, sticky, subnet.platform_reserved_ipv4);
  if (!address) return exhausted(subnet.id);
  return *address;
}

Result<Ipv6Addr> primary_ipv6(const Subnet& subnet, const Cidr& block,
                              const PlatformInstanceSpec& spec, const std::set<Ipv6Addr>& taken) {
  if (const auto pinned = spec.pinned_primary_ipv6) {
    // The pin has to equal the subnet's own reservation; being inside the block is not enough.
    // There is no sticky address for IPv6.
    if (subnet.platform_reserved_ipv6 != *pinned)
      return conflict("pinned primary ipv6 {} is not subnet {}'s platform reservation",
                      pinned->to_string(), subnet.id.to_string());
    if (taken.contains(*pinned)) return platform_address_in_use(subnet.id, pinned->to_string());
    return *pinned;
  }
  const auto address = allocate_nic_ipv6(block, taken, subnet.platform_reserved_ipv6);
  if (!address) return exhausted(subnet.id);
  return *address;
}

// Leaves both addresses unset for the caller to fill. The VPC comes from the subnet, not the
// owner, so NICs of one instance may lie in different VPCs.
Nic nic_on(const Subnet& subnet, const NicOwner& owner, const Uuid& id, std::string name,
           std::string mac) {
  return Nic{.id = id,
             .tenant_id = owner.tenant_id,
             .project_id = owner.project_id,
             .instance_id = owner.instance_id,
             .vpc_id = subnet.vpc_id,
             .subnet_id = subnet.id,
             .name = std::move(name),
             .mac = std::move(mac),
             .created_at = owner.created_at};
}

}  // namespace

Result<std::string> primary_nic_mac(const Inner& inner, const NewInstance& request,
                                    const std::optional<SandboxPoolAdopt>& adopt,
                                    const RandomSource& random) {
  std::string mac;
  if (adopt) {
    // Brought to canonical form before the lookup below, which compares strings: another spelling
    // of a stored MAC would otherwise be missed.
    mac = TRY(canonical_mac(adopt->mac));
  } else if (request.mac) {
    mac = TRY(canonical_mac(*request.mac));
  } else {
    mac = generate_mac(random);
  }
  // Applies to a generated MAC as well; a clash refuses the creation and does not draw again.
  if (inner.net->nics.nic_macs.contains(mac))
    return conflict("mac {} already in use by another port", mac);
  return mac;
}

Result<Nic> plan_primary_nic(const Inner& inner, const Subnet& subnet,
                             const PlatformInstanceSpec& spec, const NicOwner& owner,
                             const Uuid& id, std::string mac, PickedNicAddresses& picked) {
  // Has to be looked up before `mac` is moved into the NIC below.
  const std::optional<Ipv4Addr> sticky = sticky_ipv4(*inner.net, subnet.vpc_id, mac);
  // Taken once and used twice, for the limit and for the allocation. With 3999 addresses in use
  // the NIC is still planned; with 4000 it is refused.
  const std::set<Ipv4Addr> taken4 = picked.taken_v4(inner, subnet.id);
  // Counted whether or not the subnet has an IPv4 block.
  if (taken4.size() >= SUBNET_NIC_LIMIT)
    return conflict("subnet {} is at its NIC limit", subnet.id.to_string());

  Nic nic = nic_on(subnet, owner, id, "primary", std::move(mac));
  // Each address family is handled only if the subnet has a block for it, so a NIC on an IPv6-only
  // subnet keeps `primary_ipv4` empty.
  if (subnet.ipv4_block) {
    nic.primary_ipv4 = TRY(primary_ipv4(subnet, *subnet.ipv4_block, spec, taken4, sticky));
    picked.pick(subnet.id, *nic.primary_ipv4);
  }
  if (subnet.ipv6_block) {
    nic.primary_ipv6 =
        TRY(primary_ipv6(subnet, *subnet.ipv6_block, spec, picked.taken_v6(inner, subnet.id)));
    picked.pick(subnet.id, *nic.primary_ipv6);
  }
  return nic;
}

Result<std::vector<Nic>> plan_extra_nics(const Inner& inner, std::span<const NewInstanceNic> extra,
                                         std::span<const Nic> planned, const NicOwner& owner,
                                         const std::function<Uuid()>& fresh_id,
                                         const RandomSource& random, PickedNicAddresses& picked) {
  std::vector<Nic> nics;
  // Searches the NICs passed in and those built so far by this call. `nics` is captured by
  // reference, so each round also sees the entries before it.
  const auto planned_here = [&](auto&& same) {
    return std::ranges::any_of(planned, same) || std::ranges::any_of(nics, same);
  };
  for (const NewInstanceNic& entry : extra) {
    // Two entries both named "data" are refused at the second, and an entry named "primary"
    // clashes with the primary NIC.
    if (planned_here([&](const Nic& nic) { return nic.name == entry.name; }))
      return conflict("duplicate NIC name {} on instance", quote(entry.name));
    const Subnet* subnet =
        TRY(owned(inner.net->subnets, entry.subnet_id, owner.tenant_id, &Subnet::tenant_id));
    if (subnet->project_id != owner.project_id) return not_found();

    std::optional<Ipv4Addr> ipv4;
    if (subnet->ipv4_block) {
      // The taken set is asked for anew for each entry, so two entries on one subnet get different
      // addresses. The MAC is minted only afterwards, so no earlier lease is consulted as it is
      // for the primary NIC.
      ipv4 = allocate_nic_ipv4(*subnet->ipv4_block, picked.taken_v4(inner, subnet->id),
                               subnet->platform_reserved_ipv4);
      if (!ipv4) return exhausted(subnet->id);
      picked.pick(subnet->id, *ipv4);
    }
    std::optional<Ipv6Addr> ipv6;
    if (subnet->ipv6_block) {
      ipv6 = allocate_nic_ipv6(*subnet->ipv6_block, picked.taken_v6(inner, subnet->id),
                               subnet->platform_reserved_ipv6);
      if (!ipv6) return exhausted(subnet->id);
      picked.pick(subnet->id, *ipv6);
    }
    // The stored NICs' MACs are the minting's to avoid; this instance's own are not stored yet.
    std::string mac;
    do {
      mac = mint_unique_mac(inner, random);
    } while (planned_here([&](const Nic& nic) { return nic.mac == mac; }));
    // This reference is good only until the next `emplace_back`, which may move the vector's
    // storage; it is not used beyond this round.
    Nic& nic = nics.emplace_back(nic_on(*subnet, owner, fresh_id(), entry.name, std::move(mac)));
    nic.primary_ipv4 = ipv4;
    nic.primary_ipv6 = ipv6;
  }
  return nics;
}

void store_nics(Inner& inner, std::span<const Nic> nics) {
  for (const Nic& nic : nics) {
    (void)inner.net->nics.put(nic.id, nic);  // every key was checked while the NICs were planned
    // The lease ties the MAC to its address within the VPC, which `sticky_ipv4` looks for when a
    // later primary NIC has the same MAC. A NIC with IPv6 alone records none.
    if (nic.primary_ipv4) {
      record_lease(inner, DhcpLease{.vpc_id = nic.vpc_id,
                                    .mac = nic.mac,
                                    .ipv4 = *nic.primary_ipv4,
                                    .instance_id = nic.instance_id,
                                    .nic_id = nic.id,
                                    .created_at = nic.created_at});
    }
  }
}

}  // namespace corvel::store::mem
