/*
 * Picks a free public address and records who holds it. Every allocation here ends in
 * `alloc_external_in_subnet`, which takes the lowest free address of one range and writes the
 * holder map of its family. `alloc_external_from_pool` calls it member by member and gathers the
 * refusals in `PoolMisses`; `alloc_from_configured_pool` first finds the pool and its members
 * through the settings. The search and the write are separate steps on shared maps, so one write
 * lock must cover the whole call. Silo limits are tested for the pool and again for each range.
 */
#include "corveld-store/mem/routines/external_allocation.hpp"

#include <algorithm>

#include "corvel-base/log.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/net/allocate.hpp"

namespace corvel::store::mem {
namespace {

constexpr Logger LOG{"corveld_store::mem"};

Error not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

Error pool_exhausted(std::string text) {
  return Error::of(StoreError{StoreError::ExternalPoolExhausted{std::move(text)}});
}

std::string_view family_key(AddressFamily family) {
  return family == AddressFamily::V4 ? "ipv4" : "ipv6";
}

// `if constexpr` compiles only the branch of the address type, so each call gets bounds and a
// taken set of its own family.
template <class Address>
std::optional<Address> allocate_in_window(const Cidr& block, std::optional<Address> start,
                                          std::optional<Address> end,
                                          const std::set<Address>& taken) {
  if constexpr (std::is_same_v<Address, Ipv4Addr>) {
    return allocate_ipv4_in_range(block, start, end, taken);
  } else {
    return allocate_ipv6_in_range(block, start, end, taken);
  }
}

/// The window's lowest address outside the held ones, the gateway and the reserved list.
template <class Address>
std::optional<Address> free_in_range(const Cidr& block, std::optional<Address> start,
                                     std::optional<Address> end,
                                     const std::map<Address, std::string>& holders,
                                     const std::optional<Address>& gateway,
                                     const std::vector<Address>& reserved) {
  // Holders are not filtered by range, so an address held through another, overlapping range is
  // skipped too. With a window of .10 to .20, .10 held and .11 reserved, the answer is .12.
  std::set<Address> taken;
  for (const auto& [address, holder] : holders) taken.insert(address);
  if (gateway) taken.insert(*gateway);
  taken.insert(reserved.begin(), reserved.end());
  return allocate_in_window(block, start, end, taken);
}

// The outer optional is empty for a purpose that has no setting, the inner one when the setting
// exists but names no pool. The caller words its refusal by which of the two is missing.
std::optional<std::optional<Uuid>> configured_pool(const Settings& settings,
                                                   AddressPurpose purpose) {
  switch (purpose) {
    case AddressPurpose::NatGateway:
      return settings.network_nat_egress_pool;
    case AddressPurpose::FloatingIp:
      return settings.network_floating_ip_pool;
    case AddressPurpose::ExternalIp:
      return settings.network_external_ip_pool;
    case AddressPurpose::Unknown:
      break;
  }
  return std::nullopt;
}

// The text goes into the refusal that says what to set, so it must agree with the choice in
// `configured_pool`. `Unknown` falls to the default here, but the caller has refused it before it
// asks.
std::string_view setting_name(AddressPurpose purpose) {
  switch (purpose) {
    case AddressPurpose::NatGateway:
      return "network.nat_egress_pool";
    case AddressPurpose::FloatingIp:
      return "network.floating_ip_pool";
    default:
      return "network.external_ip_pool";
  }
}

}  // namespace

std::string public_ip_holder(std::string_view kind, const Uuid& holder) {
  return fmt::format("{}:{}", kind, holder.to_string());
}

void PoolMisses::note(const Uuid& member, const Error& error) {
  const auto* cause = error.find<StoreError>();
  if (!cause) return;
  if (const auto* refused = cause->get_if<StoreError::Conflict>()) {
    LOG.info("pool member skipped external_range={} reason={}", member.to_string(), refused->text);
    // Later conflicts are only logged, so the text of the final refusal depends on the order of
    // the pool's members.
    if (!first_conflict) first_conflict = refused->text;
  } else if (cause->is<StoreError::ExternalPoolExhausted>()) {
    exhausted = true;
  }
}

// One exhausted member outweighs the conflicts: a conflict from the first member and an exhaustion
// from the second answer as exhausted. A walk with no member, or with only "not found" ones, has
// no conflict text to give and also answers as exhausted.
Error PoolMisses::refusal(const std::string& message) const {
  if (!first_conflict || exhausted) return pool_exhausted(message);
  return conflict("{}", *first_conflict);
}

bool silo_admitted(const std::vector<Uuid>& owners, const std::optional<Uuid>& silo) {
  return !silo || owners.empty() || std::ranges::find(owners, *silo) != owners.end();
}

Result<std::vector<Uuid>> named_pool_networks(const Inner& inner, const Uuid& pool_id,
                                              const std::optional<Uuid>& silo) {
  const NetworkPool* pool = inner.net->network_pools.find(pool_id);
  // A closed pool gives the same error as a missing one, so the caller cannot learn that it
  // exists.
  if (!pool || !silo_admitted(pool->owner_silos, silo)) return not_found();
  return pool->networks;
}

Result<Subnet> named_external_range(const Inner& inner, const Uuid& subnet_id,
                                    const Uuid& tenant_id, const std::optional<Uuid>& silo) {
  const Subnet* subnet = inner.net->subnets.find(subnet_id);
  if (!subnet) return not_found();
  // The kind is tested before the tenant, because an external range is governed by its owner silos
  // and not by `tenant_id`. Of the refusals, only the one for the tenant's own subnet admits that
  // the id exists.
  if (subnet->kind == NetworkKind::External) {
    if (!silo_admitted(subnet->owner_silos, silo)) return not_found();
    return *subnet;
  }
  if (subnet->tenant_id == tenant_id) {
    return Error::of(StoreError{StoreError::NotExternalSubnet{subnet_id}});
  }
  return not_found();
}

Result<IpAddr> alloc_external_in_subnet(Inner& inner, const Subnet& range, AddressFamily family,
                                        AddressPurpose purpose, const Uuid& holder,
                                        const std::optional<Uuid>& silo) {
  // Pool members arrive here without a check of their own owners, so a pool open to the silo can
  // still hold ranges that are not.
  if (!silo_admitted(range.owner_silos, silo)) return not_found();
  TRY(check_range_serves_purpose(range, purpose, family));
  std::string holder_text = public_ip_holder(purpose_key(purpose), holder);
  NetArea& net = *inner.net;
  const auto& block = family == AddressFamily::V4 ? range.ipv4_block : range.ipv6_block;
  if (!block) {
    return pool_exhausted(fmt::format("external subnet {} has no {}_block", range.id.to_string(),
                                      family_key(family)));
  }
  const auto window_exhausted = [&] {
    return pool_exhausted(fmt::format("external subnet {} {} provision range exhausted",
                                      range.id.to_string(), family_key(family)));
  };
  if (family == AddressFamily::V4) {
    const auto address =
        free_in_range(*block, range.provision_start_ipv4, range.provision_end_ipv4,
                      net.public_ipv4_holders, range.gateway_ipv4, range.reserved_ipv4);
    if (!address) return window_exhausted();
    net.public_ipv4_holders.emplace(*address, std::move(holder_text));
    return IpAddr(*address);
  }
  const auto address =
      free_in_range(*block, range.provision_start_ipv6, range.provision_end_ipv6,
                    net.public_ipv6_holders, range.gateway_ipv6, range.reserved_ipv6);
  if (!address) return window_exhausted();
  net.public_ipv6_holders.emplace(*address, std::move(holder_text));
  return IpAddr(*address);
}

Result<ExternalAllocation> alloc_external_from_pool(Inner& inner, const Uuid& pool_id,
                                                    const std::vector<Uuid>& members,
                                                    std::optional<AddressFamily> family,
                                                    AddressPurpose purpose, const Uuid& holder,
                                                    const std::optional<Uuid>& silo) {
  PoolMisses misses;
  for (const Uuid& member : members) {
    const Subnet* subnet = inner.net->subnets.find(member);
    // A member id that names no subnet, or one that is not external, is passed over without a
    // trace in `misses`.
    if (!subnet || subnet->kind != NetworkKind::External) continue;
    AddressFamily tried;
    // A given family skips the members without a block of it. With none given, a member with both
    // blocks is tried in IPv4 only: when that window is full the walk goes on to the next member,
    // not to its IPv6 block.
    if (family) {
      const bool has_block = *family == AddressFamily::V4 ? subnet->ipv4_block.has_value()
                                                          : subnet->ipv6_block.has_value();
      if (!has_block) continue;
      tried = *family;
    } else if (subnet->ipv4_block) {
      tried = AddressFamily::V4;
    } else if (subnet->ipv6_block) {
      tried = AddressFamily::V6;
    } else {
      continue;
    }
    // The range is copied: the allocation writes the holder maps, not the subnets.
    const Subnet range = *subnet;
    auto address = alloc_external_in_subnet(inner, range, tried, purpose, holder, silo);
    if (address) {
      return ExternalAllocation{
          .address = *address, .network_id = member, .nic_tag = range.nic_tag};
    }
    // These three refusals concern one member, so the walk goes on; a refused allocation has
    // written nothing that needs undoing. Any other error ends the walk and is returned as it is.
    const auto* cause = address.error().find<StoreError>();
    if (!cause || !(cause->is<StoreError::NotFound>() || cause->is<StoreError::Conflict>() ||
                    cause->is<StoreError::ExternalPoolExhausted>())) {
      return std::move(address.error());
    }
    misses.note(member, address.error());
  }
  return misses.refusal(fmt::format("network pool {} has no free address", pool_id.to_string()));
}

Result<ExternalAllocation> alloc_from_configured_pool(Inner& inner, AddressPurpose purpose,
                                                      std::optional<AddressFamily> family,
                                                      const Uuid& holder,
                                                      const std::optional<Uuid>& silo) {
  const auto setting = configured_pool(inner.control->settings, purpose);
  if (!setting) return conflict("cannot allocate for an unrecognized purpose");
  if (!*setting) {
    return conflict("no public address range is configured for {}: set {}", purpose_key(purpose),
                    setting_name(purpose));
  }
  const Uuid& pool_id = **setting;
  const NetworkPool* pool = inner.net->network_pools.find(pool_id);
  if (!pool) return conflict("configured public pool {} does not exist", pool_id.to_string());
  // A pool closed to the silo reads as one with no member, so that it says it is exhausted
  // rather than that it does not exist.
  std::vector<Uuid> members;
  if (silo_admitted(pool->owner_silos, silo)) members = pool->networks;
  return alloc_external_from_pool(inner, pool_id, members, family, purpose, holder, silo);
}

}  // namespace corvel::store::mem
