/*
 * Turns the declared members of a Dorva topology into identities and addresses for its deployment.
 * TopologyResolver::resolve is a chain of gates: numbering, founder, networks, member identity,
 * declared addresses, then allocation, and a failure at any gate yields nullopt. Faults in
 * numbering, networks or identity end it silently, while founder and address faults add a finding.
 * The order must be kept, because later steps index or dereference what earlier ones have checked.
 * The genesis allocations are computed once and supply the founder's address, the occupied
 * addresses and the DNS edge.
 */
#include "corvel-config-core/resolve/topology.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/resolve/genesis.hpp"

namespace corvel::config {
namespace {

constexpr const char* DEFAULT_REGION = "us-east-1";

using Addresses = std::vector<Ipv4Addr>;

// The plan part goes into the result; the pool is kept beside it only to allocate addresses from.
struct DeploymentNetwork {
  DorvaDeploymentNetworkPlan plan;
  InfraPool pool;
};

std::optional<DeploymentNetwork> dorva_deployment_network(const Answers& answers,
                                                          const std::string& name) {
  const Network* network = answers.definition().network(name);
  auto pool = InfraPool::of(network);
  // The network is dereferenced after this line without a test of its own, so a missing network
  // has to end here.
  if (!pool || pool->range.reversed()) return std::nullopt;
  // One unreadable reserved entry rejects the whole network, because skipping it could hand out an
  // address that was meant to be held back.
  for (const auto& text : network->reserved) {
    if (!parse_address(text)) return std::nullopt;
  }
  // A network without a vlan is written as 0. The gateway and the resolvers are left for resolve,
  // which fills them in for the control network alone.
  return DeploymentNetwork{{name, network->vlan.value_or(0), pool->subnet.netmask().to_string()},
                           *pool};
}

/// The data center's own DNS edge first, then the declared resolvers.
std::vector<std::string> dorva_control_resolvers(const Answers& answers,
                                                 const std::vector<InfraAllocation>& allocations) {
  std::vector<std::string> resolvers;
  if (const auto* edge = find_allocation(allocations, DNS_EDGE_ALIAS))
    resolvers.push_back(edge->address);
  for (const auto& resolver : answers.definition().resolvers) {
    // Drops repeats but keeps the order. With edge E and declared resolvers A, E, A the result is
    // E, A. The comparison is by text.
    if (std::ranges::count(resolvers, resolver) == 0) resolvers.push_back(resolver);
  }
  return resolvers;
}

/// The member without its addresses, if its node can host it.
std::optional<DorvaMemberPlan> identify_member(const Answers& answers,
                                               const DorvaTopologySeed& seed,
                                               const DorvaTopologyMember& member) {
  const NodeSection* node = answers.only_node(member.node);
  if (!node || !node->is_eligible(Eligibility::Storage)) return std::nullopt;
  // The node needs a NIC binding on each network that the members will use, or its address there
  // would have no interface.
  if (!node->nics.contains(seed.control_network)) return std::nullopt;
  if (seed.storage_network && !node->nics.contains(*seed.storage_network)) return std::nullopt;

  auto uuid = Uuid::parse(node->match_keys().server_uuid.value_or(""));
  auto rack = node->failure_domain.value_or("");
  // The UUID and the rack are what the deployment knows the machine by, so a nil UUID is refused
  // like an unreadable one.
  if (!uuid || uuid->is_nil() || !is_valid_rack_name(rack)) return std::nullopt;
  return DorvaMemberPlan{member.member_id, member.node, *uuid, rack};
}

// All or nothing: one member that cannot be identified voids the list. The declared order is kept,
// since resolve matches addresses to members by index.
std::optional<std::vector<DorvaMemberPlan>> identify_members(const Answers& answers,
                                                             const DorvaTopologySeed& seed) {
  std::vector<DorvaMemberPlan> members;
  std::set<std::string> racks;
  for (const auto& declared : seed.members) {
    // A node that is named twice repeats its rack too.
    auto member = identify_member(answers, seed, declared);
    // insert reports false for a rack already seen, so no two members can share a failure domain.
    if (!member || !racks.insert(member->failure_domain).second) return std::nullopt;
    members.push_back(*member);
  }
  return members;
}

class TopologyResolver {
 public:
  // Dereferences policy.topology, so the caller must have checked that it is set. The seed is a
  // reference into the policy, not a copy.
  TopologyResolver(const Answers& answers, const DorvaPolicy& policy, Findings& findings)
      : answers_(answers),
        policy_(policy),
        seed_(*policy.topology),
        allocations_(genesis_infra_allocations(answers)),
        findings_(findings) {}

  std::optional<ResolvedDorvaTopology> resolve(std::optional<size_t> founder) {
    // The numbering goes first, because check_founder reads the front member.
    if (!is_well_numbered() || !check_founder(founder)) return std::nullopt;

    auto control = dorva_deployment_network(answers_, seed_.control_network);
    std::optional<DeploymentNetwork> storage;
    if (seed_.storage_network && seed_.storage_network != seed_.control_network) {
      storage = dorva_deployment_network(answers_, *seed_.storage_network);
    }
    // Ends on any declared storage network that was not resolved, including one that repeats the
    // control network's name, which is not looked up above. From here on, `storage` is set exactly
    // when the seed names a storage network.
    if (!control || (seed_.storage_network && !storage)) return std::nullopt;

    auto members = identify_members(answers_, seed_);
    if (!members || !check_declared_addresses()) return std::nullopt;

    auto control_ips = control_addresses(control->pool);
    if (!control_ips) return std::nullopt;
    // Without a separate storage network, each member uses its control address for its peers as
    // well.
    auto peer_ips = storage ? peer_addresses(storage->pool) : shared_addresses(*control_ips);
    if (!peer_ips) return std::nullopt;

    ResolvedDorvaTopology topology{.region = seed_.region.value_or(DEFAULT_REGION),
                                   .control_network = control->plan,
                                   .members = *members};
    // The lookup cannot miss here, since dorva_deployment_network found the same name above.
    topology.control_network.gateway =
        answers_.definition().network(seed_.control_network)->gateway;
    topology.control_network.resolvers = dorva_control_resolvers(answers_, allocations_);
    if (storage) topology.storage_network = storage->plan;
    // Relies on both lists having one address per member in member order: the founder, the other
    // allocated members, then a pinned spare at the end.
    for (size_t i = 0; i < topology.members.size(); ++i) {
      topology.members[i].control_ip = (*control_ips)[i];
      topology.members[i].peer_ip = (*peer_ips)[i];
    }
    return topology;
  }

 private:
  static Pointer member_path(size_t index) { return topology_path() / "members" / index; }
  // Paths count from zero while member ids count from one: at replication 3 the spare is at index
  // 3 and has id 4.
  Pointer spare_path() const { return member_path(policy_.replication()); }

  /// The member beyond the replicas, if there is one and it declares an address.
  const DorvaTopologyMember* pinned_spare() const {
    // As many members as replicas means that there is no spare. A spare that declares neither
    // address is not pinned and gets its addresses from the allocator like the others.
    if (seed_.members.size() == policy_.replication()) return nullptr;
    const auto& spare = seed_.members.back();
    return spare.control_ip || spare.peer_ip ? &spare : nullptr;
  }

  // Counts the founder too. Four members with a pinned spare give 3; without the pin they give 4.
  size_t unpinned_count() const { return seed_.members.size() - (pinned_spare() ? 1 : 0); }

  // Ids must run 1, 2, 3 in the declared order, so that position i holds member i + 1 and the
  // founder is at the front.
  bool is_well_numbered() const {
    uint32_t expected = 1;
    for (const auto& member : seed_.members) {
      if (member.member_id != expected++) return false;
    }
    // Later steps rely on this count: front() needs a member, the loop over the replicas needs at
    // least replication() of them, and pinned_spare treats the last one as the only extra.
    return policy_.allows_member_count(seed_.members.size());
  }

  bool check_founder(std::optional<size_t> founder) {
    // With no matched section, or a matched one without an id, this is empty. An empty id never
    // equals a member's node name, so both cases reach the finding and read "no declaration".
    auto id = founder ? answers_.nodes[*founder].id : std::nullopt;
    if (id == seed_.members.front().node) return true;

    findings_.add(codes::DORVA_TOPOLOGY_FOUNDER_MISMATCH, member_path(0) / "node",
                  "topology member 1 names {}, but this founder matched {}",
                  quote(seed_.members.front().node), id.value_or("no declaration"));
    return false;
  }

  bool check_declared_addresses() {
    // Covers the replicas only; the spare has its own rule below. The first offender ends the
    // check, so there is one finding at most.
    for (size_t i = 0; i < policy_.replication(); ++i) {
      if (!seed_.members[i].control_ip && !seed_.members[i].peer_ip) continue;
      findings_.add(codes::DORVA_TOPOLOGY_MEMBER_ADDRESS_INVALID, member_path(i),
                    "genesis members cannot override their derived addresses");
      return false;
    }

    const auto* spare = pinned_spare();
    // A pinned spare must bring every address it needs. This lets control_addresses and
    // peer_addresses dereference control_ip and peer_ip without testing them again.
    if (spare && (!spare->control_ip || (seed_.storage_network && !spare->peer_ip))) {
      findings_.add(
          codes::DORVA_TOPOLOGY_MEMBER_ADDRESS_INVALID, spare_path(),
          "a pinned spare needs a control_ip and, on a separate storage network, a peer_ip");
      return false;
    }
    return true;
  }

  std::optional<Addresses> control_addresses(const InfraPool& pool) {
    auto path = topology_path() / "control_network";
    const InfraAllocation* founder = find_allocation(allocations_, DORVAD_ALIAS);
    if (!founder) {
      findings_.add(codes::DORVA_TOPOLOGY_CONTROL_RANGE_EXHAUSTED, path,
                    "network {} cannot allocate the founder Dorvad address",
                    quote(seed_.control_network));
      return std::nullopt;
    }

    auto occupied = occupied_genesis_addresses_on(answers_, allocations_, seed_.control_network);
    // One fewer than the unpinned members, since genesis has already given the founder its
    // address. Three unpinned members ask for 2 here; the founder makes 3, and a pinned spare
    // would make 4.
    auto addresses = allocate_ipv4_inclusive(pool, occupied, unpinned_count() - 1);
    if (!addresses) {
      findings_.add(codes::DORVA_TOPOLOGY_CONTROL_RANGE_EXHAUSTED, path,
                    "network {} cannot allocate {} additional Dorvad control address(es)",
                    quote(seed_.control_network), seed_.members.size() - 1);
      return std::nullopt;
    }

    // The founder goes to the front because it is member 1 and addresses are matched by index.
    addresses->insert(addresses->begin(), *parse_address(founder->address));
    const auto* spare = pinned_spare();
    if (!spare) return addresses;
    return with_pinned(*addresses, *spare->control_ip, "control_ip", pool, occupied);
  }

  std::optional<Addresses> peer_addresses(const InfraPool& pool) {
    auto occupied = occupied_genesis_addresses_on(answers_, allocations_, *seed_.storage_network);
    // The founder has no genesis address to reuse on this network, so all unpinned members are
    // allocated, itself included.
    auto addresses = allocate_ipv4_inclusive(pool, occupied, unpinned_count());
    if (!addresses) {
      findings_.add(codes::DORVA_TOPOLOGY_STORAGE_RANGE_EXHAUSTED,
                    topology_path() / "storage_network",
                    "network {} cannot allocate {} Dorvad peer address(es)",
                    quote(*seed_.storage_network), seed_.members.size());
      return std::nullopt;
    }

    const auto* spare = pinned_spare();
    if (!spare) return addresses;
    return with_pinned(*addresses, *spare->peer_ip, "peer_ip", pool, occupied);
  }

  std::optional<Addresses> shared_addresses(const Addresses& control_ips) {
    const auto* spare = pinned_spare();
    // The spare may leave out peer_ip or repeat control_ip. The two are compared as text, so they
    // must be spelled alike.
    if (!spare || !spare->peer_ip || spare->peer_ip == spare->control_ip) return control_ips;

    findings_.add(codes::DORVA_TOPOLOGY_MEMBER_ADDRESS_INVALID, spare_path() / "peer_ip",
                  "a shared-network peer_ip must equal control_ip");
    return std::nullopt;
  }

  /// Appends the spare's address, if it is one that the allocator could have handed out next to
  /// the others.
  std::optional<Addresses> with_pinned(Addresses addresses, const std::string& text,
                                       std::string_view key, const InfraPool& pool,
                                       AddressSet taken) {
    // `taken` is a copy, so adding the members' new addresses keeps the spare off them without
    // changing the caller's set.
    taken.insert(addresses.begin(), addresses.end());
    auto address = parse_address(text);
    // Asks the allocator for one address out of a range that holds only this one, so its own rules
    // on taken and reserved addresses decide. The declared range is tested separately because the
    // narrowed range replaces it in that call.
    if (address && pool.range.contains(*address) &&
        allocate_ipv4_inclusive({pool.subnet, {*address, *address}, pool.reserved}, taken, 1)) {
      addresses.push_back(*address);
      return addresses;
    }

    // The same finding covers text that is no address, one outside the range, and one already in
    // use.
    findings_.add(codes::DORVA_TOPOLOGY_MEMBER_ADDRESS_INVALID, spare_path() / key,
                  "{} is not a free address in the declared infrastructure range", quote(text));
    return std::nullopt;
  }

  const Answers& answers_;
  const DorvaPolicy& policy_;
  const DorvaTopologySeed& seed_;
  // Owned here, unlike the other members, and left unchanged after construction, because
  // find_allocation returns pointers into it.
  std::vector<InfraAllocation> allocations_;
  Findings& findings_;
};

}  // namespace

std::optional<ResolvedDorvaTopology> resolved_dorva_topology(const Answers& answers,
                                                             const DorvaPolicy& policy,
                                                             std::optional<size_t> founder,
                                                             Findings& findings) {
  if (!policy.topology) return std::nullopt;
  return TopologyResolver(answers, policy, findings).resolve(founder);
}

}  // namespace corvel::config
