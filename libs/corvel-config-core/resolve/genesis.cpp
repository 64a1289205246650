/*
 * Derives the addresses of the genesis zones and nameservers from the answers, storing nothing
 * between calls. genesis_infra_allocations goes one of two ways, depending on whether the answers
 * give a dorva topology; both hand out the lowest free addresses in the order of genesis_aliases.
 * The nameservers take theirs from the first suitable external network, and
 * occupied_genesis_addresses_on combines both groups for one network. A change to the order of the
 * aliases or to the scan therefore moves addresses.
 */
#include "corvel-config-core/resolve/genesis.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"

namespace corvel::config {
namespace {

// May return fewer than count when the span runs out; callers decide whether a short list will do.
std::vector<Ipv4Addr> lowest_free(const AddressSpan& span, const AddressSet& taken, size_t count) {
  std::vector<Ipv4Addr> addresses;
  // The offset has 64 bits so that it can pass the end of a span over all 32-bit addresses, where
  // a 32-bit counter would wrap around.
  for (uint64_t offset = 0; offset < span.size() && addresses.size() < count; ++offset) {
    Ipv4Addr address{static_cast<uint32_t>(span.first.bits + offset)};
    if (!taken.contains(address)) addresses.push_back(address);
  }
  return addresses;
}

InfraAllocation on_admin(std::string_view alias, Ipv4Addr address) {
  // The network stays unset, which occupied_genesis_addresses_on reads as the admin network.
  return {std::string(alias), address.to_string()};
}

// Reserved addresses are not skipped here: plans that were approved rely on these addresses.
std::vector<InfraAllocation> allocate_in_sequence(const Answers& answers, const Network& admin) {
  auto range = parse_range(admin.infra_range);
  if (!range) return {};

  auto aliases = genesis_aliases(answers);
  auto addresses = lowest_free(*range, {}, aliases.size());
  std::vector<InfraAllocation> allocations;
  // Runs over the addresses, not the aliases: a range of three addresses for four aliases leaves
  // out the last alias and keeps the others.
  for (size_t i = 0; i < addresses.size(); ++i)
    allocations.push_back(on_admin(aliases[i], addresses[i]));
  return allocations;
}

std::optional<InfraAllocation> allocate_dorvad_on(const Answers& answers,
                                                  const std::string& network) {
  auto pool = InfraPool::of(answers.definition().network(network));
  if (!pool) return std::nullopt;

  // The nameservers' addresses on this network count as occupied, since they are drawn from the
  // low end of the same range.
  auto addresses =
      allocate_ipv4_inclusive(*pool, genesis_external_addresses_on(answers, network), 1);
  if (!addresses) return std::nullopt;
  return InfraAllocation{std::string(DORVAD_ALIAS), addresses->front().to_string(), network};
}

std::vector<InfraAllocation> allocate_for_topology(const Answers& answers, const Network& admin,
                                                   const std::string& control_network) {
  auto pool = InfraPool::of(&admin);
  if (!pool) return {};

  auto aliases = genesis_aliases(answers);
  // The dorvad zone sits on the control network, and the other aliases always on the admin
  // network.
  auto is_on_admin = [&](std::string_view alias) {
    return alias != DORVAD_ALIAS || control_network == ADMIN_NETWORK;
  };
  // The count and the loop below must use the same predicate, or next would run past the last
  // address.
  auto addresses = allocate_ipv4_inclusive(*pool, {}, std::ranges::count_if(aliases, is_on_admin));
  // All or nothing, unlike allocate_in_sequence: one address too few and no alias gets any.
  if (!addresses) return {};

  std::vector<InfraAllocation> allocations;
  auto next = addresses->begin();
  for (std::string_view alias : aliases) {
    if (is_on_admin(alias)) {
      // If the dorvad zone gets no address on its own network, it is left out and the others keep
      // theirs.
      allocations.push_back(on_admin(alias, *next++));
    } else if (auto dorvad = allocate_dorvad_on(answers, control_network)) {
      allocations.push_back(*dorvad);
    }
  }
  return allocations;
}

}  // namespace

// The position decides the address, so an alias inserted in the middle shifts all those after it:
// corvel-clickhouse is third on a single node and fifth otherwise. The views point at literals and
// constants, not into the answers.
std::vector<std::string_view> genesis_aliases(const Answers& answers) {
  const DatacenterDefinition& datacenter = answers.definition();
  std::vector<std::string_view> aliases{"corvel-fdb0", "corvel-corveld"};
  if (!datacenter.is_single_node())
    aliases.insert(aliases.end(), {"corvel-fdb1", "corvel-corveld1"});
  if (datacenter.wants_clickhouse()) aliases.push_back("corvel-clickhouse");
  if (datacenter.wants_dorva()) aliases.push_back(DORVAD_ALIAS);
  if (datacenter.wants_booter()) aliases.push_back("corvel-booter0");
  if (datacenter.dns) aliases.push_back(DNS_EDGE_ALIAS);
  return aliases;
}

std::vector<InfraAllocation> genesis_infra_allocations(const Answers& answers) {
  const Network* admin = answers.definition().network(ADMIN_NETWORK);
  if (!admin) return {};

  const auto& dorva = answers.definition().dorva;
  // Answers without a topology keep the plain sequence, so their addresses do not move.
  if (!dorva || !dorva->topology) return allocate_in_sequence(answers, *admin);
  return allocate_for_topology(answers, *admin, dorva->topology->control_network);
}

// The pointer leads into the given vector, so it must not be used after that vector changes or is
// destroyed.
const InfraAllocation* find_allocation(const std::vector<InfraAllocation>& allocations,
                                       std::string_view alias) {
  auto found = std::ranges::find(allocations, alias, &InfraAllocation::alias);
  return found == allocations.end() ? nullptr : &*found;
}

std::optional<InfraPool> InfraPool::of(const Network* network) {
  if (!network) return std::nullopt;

  auto subnet = parse_subnet(network->cidr);
  auto range = parse_range(network->infra_range);
  if (!subnet || !range) return std::nullopt;
  return InfraPool{*subnet, *range, reserved_addresses(*network)};
}

std::optional<std::vector<Ipv4Addr>> allocate_ipv4_inclusive(const InfraPool& pool,
                                                             const AddressSet& occupied,
                                                             size_t count) {
  AddressSpan subnet = span_of(pool.subnet);
  AddressSet taken = pool.reserved;
  taken.insert(occupied.begin(), occupied.end());
  // Up to /30, the first and last addresses of a subnet are the network and broadcast addresses,
  // so a /30 leaves two of its four for hosts. In a /31 or /32 hosts can use them all.
  if (pool.subnet.prefix <= 30) taken.insert({subnet.first, subnet.last});

  // A range that reaches beyond the subnet is cut down to the part inside it.
  AddressSpan inside{std::max(pool.range.first, subnet.first),
                     std::min(pool.range.last, subnet.last)};
  auto addresses = lowest_free(inside, taken, count);
  if (addresses.size() < count) return std::nullopt;
  return addresses;
}

std::vector<Ipv4Addr> ExternalNetwork::nameserver_addresses(size_t count) const {
  return lowest_free(range, reserved, count);
}

std::optional<ExternalNetwork> external_dns_network(const Answers& answers) {
  for (const auto& [name, network] : answers.definition().networks) {
    auto range = parse_range(network.infra_range);
    if (name != ADMIN_NETWORK && range)
      return ExternalNetwork{name, *range, reserved_addresses(network)};
  }
  return std::nullopt;
}

AddressSet genesis_external_addresses_on(const Answers& answers, std::string_view network) {
  const auto& dns = answers.definition().dns;
  auto external = external_dns_network(answers);
  // The nameservers live on one network alone, so any other name gives an empty set.
  if (!dns || !external || external->name != network) return {};

  auto addresses = external->nameserver_addresses(dns->nameservers.size());
  return AddressSet(addresses.begin(), addresses.end());
}

AddressSet occupied_genesis_addresses_on(const Answers& answers,
                                         const std::vector<InfraAllocation>& allocations,
                                         std::string_view network) {
  AddressSet occupied = genesis_external_addresses_on(answers, network);
  for (const auto& allocation : allocations) {
    auto address = parse_address(allocation.address);
    // An address that does not parse is skipped, and an allocation without a network belongs to
    // the admin network.
    if (address && text_or(allocation.network, ADMIN_NETWORK) == network) occupied.insert(*address);
  }
  return occupied;
}

}  // namespace corvel::config
