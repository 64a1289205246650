/*
 * Turns a block into numeric bounds and walks them upwards, asking a predicate about each
 * candidate until one is accepted. IPv4 is counted in 64 bits, where it cannot wrap, while IPv6
 * fills its 128 bits and needs explicit guards at the top of the range. The NIC allocators hold
 * the basic rules; the sticky variant falls back on the IPv4 one, and the platform slot runs its
 * family's allocator twice. The purpose check at the end stands apart and looks at the subnet's
 * declaration, not at addresses.
 */
#include "corveld-store/net/allocate.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// The bounds of an IPv4 block, wide enough that network + 2 never wraps.
struct V4Bounds {
  uint64_t network = 0;
  uint64_t broadcast = 0;
};

// Answers none for an IPv6 block, which the allocators then treat like a block without a free
// address.
std::optional<V4Bounds> v4_bounds(const Cidr& block) {
  if (!block.address.is_v4()) return std::nullopt;
  return V4Bounds{static_cast<uint64_t>(block.network().bits()),
                  static_cast<uint64_t>(block.last().bits())};
}

Ipv4Addr v4(uint64_t bits) {
  return Ipv4Addr{static_cast<uint32_t>(bits)};
}

// The first address of [from, to] that `usable` takes, asking once for each.
template <class Usable>
std::optional<Ipv4Addr> first_v4(uint64_t from, uint64_t to, Usable usable) {
  // The 64-bit counter can step past the highest IPv4 address, so the loop ends even when `to` is
  // that address. When `from` is above `to`, nothing is asked.
  for (uint64_t bits = from; bits <= to; ++bits) {
    if (usable(v4(bits))) return v4(bits);
  }
  return std::nullopt;
}

constexpr uint128 ALL_ONES = ~uint128{0};

// The IPv6 walk: from `first` upwards while inside the block and not past `end`, never wrapping.
template <class Usable>
std::optional<Ipv6Addr> first_v6(uint128 first, uint128 last, Usable usable) {
  for (uint128 bits = first; bits <= last; ++bits) {
    if (usable(Ipv6Addr{bits})) return Ipv6Addr{bits};
    // When `last` is the highest address, the loop condition holds for any value, and the
    // increment would wrap to 0 and carry on from there.
    if (bits == ALL_ONES) break;
  }
  return std::nullopt;
}

struct V6Bounds {
  uint128 network = 0;
  uint128 last = 0;
};

std::optional<V6Bounds> v6_bounds(const Cidr& block) {
  if (!block.address.is_v6()) return std::nullopt;
  return V6Bounds{block.network().bits(), block.last().bits()};
}

}  // namespace

std::optional<Ipv4Addr> allocate_nic_ipv4(const Cidr& block, const TakenAddresses<Ipv4Addr>& taken,
                                          std::optional<Ipv4Addr> held_out) {
  const auto bounds = v4_bounds(block);
  // Needs at least four addresses. A /30 spans network + 0 to + 3 and leaves just + 2; a /31 or
  // /32 leaves none. Returning here also keeps broadcast − 1 from wrapping for a /32 at address 0.
  if (!bounds || bounds->broadcast < bounds->network + 3) return std::nullopt;
  return first_v4(bounds->network + 2, bounds->broadcast - 1, [&](Ipv4Addr address) {
    // An empty `held_out` compares unequal to any address and so excludes nothing.
    return address != held_out && !taken.contains(address);
  });
}

std::optional<Ipv6Addr> allocate_nic_ipv6(const Cidr& block, const TakenAddresses<Ipv6Addr>& taken,
                                          std::optional<Ipv6Addr> held_out) {
  const auto bounds = v6_bounds(block);
  // Adding 2 to a network this high would wrap to the bottom of the address space. In lower blocks
  // a /127 or /128 needs no check of its own, because network + 2 is already past the last address
  // and the walk is empty.
  if (!bounds || bounds->network > ALL_ONES - 2) return std::nullopt;
  return first_v6(bounds->network + 2, bounds->last, [&](Ipv6Addr address) {
    return address != held_out && !taken.contains(address);
  });
}

std::optional<Ipv4Addr> allocate_nic_ipv4_sticky(const Cidr& block,
                                                 const TakenAddresses<Ipv4Addr>& taken,
                                                 std::optional<Ipv4Addr> preferred,
                                                 std::optional<Ipv4Addr> held_out) {
  const auto bounds = v4_bounds(block);
  // A preferred address that fails any test here is no error: the call goes on to the lowest free
  // one. With the gateway's address, network + 1, as the preference, an otherwise empty /24
  // answers network + 2.
  if (preferred && bounds && block.contains(*preferred) && preferred != held_out) {
    const uint64_t bits = preferred->bits;
    if (bits != bounds->network && bits != bounds->network + 1 && bits != bounds->broadcast &&
        !taken.contains(*preferred)) {
      return preferred;
    }
  }
  return allocate_nic_ipv4(block, taken, held_out);
}

std::optional<Ipv4Addr> allocate_ipv4_in_range(const Cidr& block, std::optional<Ipv4Addr> start,
                                               std::optional<Ipv4Addr> end,
                                               const TakenAddresses<Ipv4Addr>& taken) {
  const auto bounds = v4_bounds(block);
  if (!bounds || bounds->broadcast < bounds->network + 3) return std::nullopt;
  const uint64_t lower = start ? start->bits : bounds->network;
  const uint64_t upper = end ? end->bits : bounds->broadcast;
  // Catches a reversed window, and also one that has a single bound lying beyond the block's
  // opposite end.
  if (lower > upper) return std::nullopt;

  // Network, first host and broadcast are never answered, so the walk skips them outright.
  const uint64_t from = std::max(lower, bounds->network + 2);
  // Cuts the window to the usable part of the block. In a /24, a window from network + 0 to + 10
  // is walked from + 2 to + 10; a window wholly above the block gives `from` > `to` and so no
  // answer.
  const uint64_t to = std::min(upper, bounds->broadcast - 1);
  return first_v4(from, to, [&](Ipv4Addr address) { return !taken.contains(address); });
}

std::optional<Ipv6Addr> allocate_ipv6_in_range(const Cidr& block, std::optional<Ipv6Addr> start,
                                               std::optional<Ipv6Addr> end,
                                               const TakenAddresses<Ipv6Addr>& taken) {
  const auto bounds = v6_bounds(block);
  if (!bounds) return std::nullopt;
  uint128 first = 0;
  // A start beyond the first host address is taken as it is; a lower or absent one moves up to
  // network + 2.
  if (start && start->bits > bounds->network + 1) {
    first = start->bits;
  } else if (bounds->network > ALL_ONES - 2) {
    return std::nullopt;
  } else {
    first = bounds->network + 2;
  }
  // An end beyond the block is cut back to its last address, which may itself be answered, as IPv6
  // has no broadcast.
  const uint128 last = end ? std::min(end->bits, bounds->last) : bounds->last;
  return first_v6(first, last, [&](Ipv6Addr address) { return !taken.contains(address); });
}

namespace {

// Takes the family's NIC allocator as a parameter, so both families share one rule and the slot is
// an address that a NIC could have had.
template <class Address, class Allocate>
Result<Address> pick_platform_slot(const Cidr& block, const TakenAddresses<Address>& taken,
                                   const Uuid& subnet_id, Allocate allocate) {
  const auto slot = allocate(block, taken, std::nullopt);
  if (!slot)
    return conflict("subnet {} has no free address to reserve for a platform zone", subnet_id);

  // A second free address only proves that one is left for instances; it is not kept.
  const TakenAddresses<Address> with_slot(
      [&](const Address& address) { return address == *slot || taken.contains(address); });
  // Repeats the search with the slot counted as taken. An empty /30 has network + 2 alone and is
  // refused here; an empty /29 answers + 2 because + 3 is still free. A large block with one free
  // address left is refused as well.
  if (!allocate(block, with_slot, std::nullopt)) {
    return conflict(
        "subnet {} is too small to spare an address for a platform zone; reserving one would leave "
        "nothing for instances",
        subnet_id);
  }
  return *slot;
}

}  // namespace

Result<Ipv4Addr> pick_platform_slot_v4(const Cidr& block, const TakenAddresses<Ipv4Addr>& taken,
                                       const Uuid& subnet_id) {
  return pick_platform_slot(block, taken, subnet_id, allocate_nic_ipv4);
}

Result<Ipv6Addr> pick_platform_slot_v6(const Cidr& block, const TakenAddresses<Ipv6Addr>& taken,
                                       const Uuid& subnet_id) {
  return pick_platform_slot(block, taken, subnet_id, allocate_nic_ipv6);
}

Result<> check_range_serves_purpose(const Subnet& subnet, AddressPurpose purpose,
                                    AddressFamily family) {
  // Tested before the declared purposes, so an unknown purpose is refused even if the range lists
  // it.
  if (purpose == AddressPurpose::Unknown) {
    return conflict("cannot allocate for an unrecognized purpose");
  }
  if (!subnet.purposes.contains(purpose)) {
    return conflict("external range is not declared for {}", purpose_key(purpose));
  }
  const bool has_gateway = family == AddressFamily::V4 ? subnet.gateway_ipv4.has_value()
                                                       : subnet.gateway_ipv6.has_value();
  // Only NAT gateways depend on the upstream gateway, and only on that of the requested family: an
  // IPv4 gateway does not help an IPv6 request.
  if (purpose == AddressPurpose::NatGateway && !has_gateway) {
    return conflict("external range has no upstream gateway for this family");
  }
  return {};
}

}  // namespace corvel::store
