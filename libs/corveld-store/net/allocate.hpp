// Choosing addresses inside a subnet's block. Each allocator is a pure function of the block, the
// addresses already taken and its limits, and answers the lowest address that may be handed out,
// or none; the caller records the answer and words exhaustion itself. No allocator hands out a
// block's network address, its first host address (the gateway's) or an IPv4 broadcast address.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/net/address_family.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store {

/// The addresses that must not be handed out; only membership is asked, once for each candidate.
template <class Address>
class TakenAddresses {
 public:
  TakenAddresses(const std::set<Address>& set)  // NOLINT(google-explicit-constructor)
      : contains_([&set](const Address& address) { return set.contains(address); }) {}
  explicit TakenAddresses(std::function<bool(const Address&)> contains)
      : contains_(std::move(contains)) {}

  bool contains(const Address& address) const { return contains_(address); }

 private:
  std::function<bool(const Address&)> contains_;
};

/// The lowest address from the network address + 2 up to the broadcast address − 1 that is
/// neither `held_out` nor taken. The block's host bits are ignored.
std::optional<Ipv4Addr> allocate_nic_ipv4(const Cidr& block, const TakenAddresses<Ipv4Addr>& taken,
                                          std::optional<Ipv4Addr> held_out);

/// The same for IPv6, which has no broadcast address: the block's last address may be answered.
/// The walk looks at no more candidates than the taken set holds, plus two.
std::optional<Ipv6Addr> allocate_nic_ipv6(const Cidr& block, const TakenAddresses<Ipv6Addr>& taken,
                                          std::optional<Ipv6Addr> held_out);

/// `preferred` while it may still be handed out, else what `allocate_nic_ipv4` answers.
std::optional<Ipv4Addr> allocate_nic_ipv4_sticky(const Cidr& block,
                                                 const TakenAddresses<Ipv4Addr>& taken,
                                                 std::optional<Ipv4Addr> preferred,
                                                 std::optional<Ipv4Addr> held_out);

/// The lowest free address of the block inside the inclusive window; an absent bound leaves that
/// side open. Callers put gateways and reserved addresses into `taken`. The walk stays inside the
/// window, so a small window in a large block costs no more than its size.
std::optional<Ipv4Addr> allocate_ipv4_in_range(const Cidr& block, std::optional<Ipv4Addr> start,
                                               std::optional<Ipv4Addr> end,
                                               const TakenAddresses<Ipv4Addr>& taken);
std::optional<Ipv6Addr> allocate_ipv6_in_range(const Cidr& block, std::optional<Ipv6Addr> start,
                                               std::optional<Ipv6Addr> end,
                                               const TakenAddresses<Ipv6Addr>& taken);

/// The address to hold out for a platform zone on a subnet: the lowest one a NIC could get,
/// provided that another is left for instances. Refuses with a conflict naming `subnet_id`.
Result<Ipv4Addr> pick_platform_slot_v4(const Cidr& block, const TakenAddresses<Ipv4Addr>& taken,
                                       const Uuid& subnet_id);
Result<Ipv6Addr> pick_platform_slot_v6(const Cidr& block, const TakenAddresses<Ipv6Addr>& taken,
                                       const Uuid& subnet_id);

/// Whether an external range may serve an allocation for `purpose` in `family`: the purpose is
/// known, declared on the range, and a NAT gateway has the family's upstream gateway.
Result<> check_range_serves_purpose(const Subnet& subnet, AddressPurpose purpose,
                                    AddressFamily family);

}  // namespace corvel::store
