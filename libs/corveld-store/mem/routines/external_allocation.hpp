// Handing out public addresses from the external ranges, under the caller's write lock: one
// range, a network pool walked in order, or the pool that the settings name for a purpose. Every
// held address maps to its holder's text ("floating_ip:<id>") in the holder map of its family;
// an allocation writes only that map, and only when it succeeds, so a refusal changes nothing.
//
//   const Subnet range = *TRY(named_external_range(inner, subnet_id, tenant_id, silo));
//   const IpAddr address = *TRY(alloc_external_in_subnet(inner, range, family,
//                                                        AddressPurpose::FloatingIp, id, silo));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/net/address_family.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store::mem {

struct Inner;

/// "{kind}:{id}", the one form of a holder text.
std::string public_ip_holder(std::string_view kind, const Uuid& holder);

/// What a pool allocation answers: the address, the member it came from and that member's NIC
/// tag as it stood.
struct ExternalAllocation {
  IpAddr address;
  std::optional<Uuid> network_id;
  std::optional<Uuid> nic_tag;
  bool operator==(const ExternalAllocation&) const = default;
};

/// Why the members of a pool failed to serve one allocation: the first refusal's text, and
/// whether any member was exhausted.
struct PoolMisses {
  std::optional<std::string> first_conflict;
  bool exhausted = false;

  /// Takes one member's error: a conflict is logged ("pool member skipped") and kept when it is
  /// the first, an exhaustion is marked, anything else is dropped.
  void note(const Uuid& member, const Error& error);
  /// The refusal of the whole walk: exhausted with `message` when a member was exhausted or none
  /// refused, else the first refusal.
  Error refusal(const std::string& message) const;
};

/// Whether a record limited to `owners` may be used on behalf of `silo` (an operator's call
/// names none; an empty list admits every silo).
bool silo_admitted(const std::vector<Uuid>& owners, const std::optional<Uuid>& silo);

/// The members of a pool a caller named, in order; "not found" for a pool missing or closed to
/// the silo.
Result<std::vector<Uuid>> named_pool_networks(const Inner& inner, const Uuid& pool_id,
                                              const std::optional<Uuid>& silo);

/// A copy of the external range a caller named. A subnet of the caller's own tenant that is not
/// external says so; any other subnet that does not serve is "not found".
Result<Subnet> named_external_range(const Inner& inner, const Uuid& subnet_id,
                                    const Uuid& tenant_id, const std::optional<Uuid>& silo);

/// The lowest free address of the range's window of `family`, filed under the holder's text.
Result<IpAddr> alloc_external_in_subnet(Inner& inner, const Subnet& range, AddressFamily family,
                                        AddressPurpose purpose, const Uuid& holder,
                                        const std::optional<Uuid>& silo);

/// The first member of `members` that serves; with no family, each member is tried in its IPv4
/// block, or its IPv6 block when it has none.
Result<ExternalAllocation> alloc_external_from_pool(Inner& inner, const Uuid& pool_id,
                                                    const std::vector<Uuid>& members,
                                                    std::optional<AddressFamily> family,
                                                    AddressPurpose purpose, const Uuid& holder,
                                                    const std::optional<Uuid>& silo);

/// From the pool that the settings name for the purpose.
Result<ExternalAllocation> alloc_from_configured_pool(Inner& inner, AddressPurpose purpose,
                                                      std::optional<AddressFamily> family,
                                                      const Uuid& holder,
                                                      const std::optional<Uuid>& silo);

}  // namespace corvel::store::mem
