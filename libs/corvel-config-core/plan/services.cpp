/*
 * Holds the record tables for the services in a plan, and counts the failure domains that a
 * placement covers. The control plane, object storage and network boot share a pattern: a genesis
 * or bootstrap state to begin with, a target to grow towards, a flag for declarations that fall
 * short of policy, and a proposed placement. The sizes of the control-plane zones are described
 * beside them. The counting function reads the failure domains recorded in the proposed seats.
 */
#include "corvel-config-core/plan/services.hpp"

#include <set>

#include "corvel-config-core/table.hpp"

namespace corvel::config {

// Seat numbers start at 1, so the seat at index 0 of a list that starts with the first seat is
// seat 1.
CORVEL_RECORD(SeatProposal, SETUP_RULES, doc("One proposed seat of a placement."),
              FIELD(seat).doc("The seat number, counted from 1."),
              FIELD(node_id).doc("The declared node that takes the seat."),
              FIELD(failure_domain).doc("That node's failure domain."));

// FoundationDB needs a majority of its coordinators, so 3 of them can lose one and 5 can lose two.
// The redundancy mode governs copies of the data, which is why the two are stated separately.
CORVEL_RECORD(FdbMechanism, SETUP_RULES, doc("A FoundationDB mechanism."),
              FIELD(fdb_redundancy).doc("The redundancy mode."),
              FIELD(coordinators).doc("The number of coordinators."),
              FIELD(failures_tolerated).doc("The failures that the mechanism survives."));

// A missing network means the admin network, not an unknown one.
CORVEL_RECORD(
    InfraAllocation, SETUP_RULES, doc("One infrastructure allocation."),
    FIELD(alias).doc("The zone's alias."), FIELD(address).doc("Its address."),
    FIELD(network).doc("The network of the address; left out for admin-network allocations."));

// A missing target mechanism means that the cluster stays on the genesis mechanism, so a reader
// falls back to that one. The allocations are in execution order and must not be sorted for
// display or storage.
CORVEL_RECORD(ControlPlanePlan, SETUP_RULES, doc("Control-plane derivation for genesis."),
              FIELD(seats).doc("Seats from policy."),
              FIELD(placement_proposal)
                  .omit_empty()
                  .doc("Proposed seat placement across the declared eligible nodes."),
              FIELD(below_policy)
                  .doc("True when the declarations cannot meet policy yet; written whether true or "
                       "false once it is set."),
              FIELD(genesis_mechanism).doc("The FoundationDB mechanism at genesis execution."),
              FIELD(target_mechanism)
                  .doc("The mechanism the cluster converges to once every seat is filled and "
                       "healthy; none, and so left out, when it equals the genesis mechanism."),
              FIELD(genesis_allocations)
                  .omit_empty()
                  .doc("Deterministic infrastructure allocations for genesis and the pivot, in "
                       "execution order."));

// The netmask is a field of its own here, where NetworkPlan has the prefix length inside its CIDR.
CORVEL_RECORD(DorvaDeploymentNetworkPlan, SETUP_RULES,
              doc("Network settings in the shape that the storage deployment requires."),
              FIELD(name), FIELD(vlan_id), FIELD(netmask), FIELD(gateway),
              FIELD(resolvers).omit_empty());

CORVEL_RECORD(DorvaMemberPlan, SETUP_RULES,
              doc("One fully identified and addressed storage member."), FIELD(member_id),
              FIELD(node_id), FIELD(cn_uuid), FIELD(failure_domain), FIELD(control_ip),
              FIELD(peer_ip));

CORVEL_RECORD(ResolvedDorvaTopology, SETUP_RULES,
              doc("The exact object-storage topology resolved into deployment inputs."),
              FIELD(region), FIELD(control_network), FIELD(storage_network),
              FIELD(members).omit_empty());

// The bootstrap figures describe what genesis creates, the target figures what the failure
// tolerance requires, so the two pairs may differ in a correct plan. Whether a topology is present
// decides which form of placement applies, so it must not be filled in merely for completeness.
CORVEL_RECORD(
    DorvaPlan, SETUP_RULES, doc("The resolved object-storage deployment intent."),
    FIELD(enabled).doc("Whether object storage is requested."),
    FIELD(cluster_name)
        .defaulted()
        .doc("The operator-declared storage-registry name of the cluster."),
    FIELD(bootstrap_nodes).doc("The number of permanent first members created during genesis."),
    FIELD(bootstrap_replication).doc("The safe bootstrap replication factor."),
    FIELD(target_nodes).doc("Member count required by the declared failure tolerance."),
    FIELD(target_replication).doc("Replication factor required by the declared failure tolerance."),
    FIELD(below_policy).doc("True until enough declared storage nodes or failure domains exist."),
    FIELD(placement_proposal)
        .omit_empty()
        .doc("Proposed placement across the declared storage-eligible nodes."),
    FIELD(topology).doc("The deployment-ready topology authored in the answers; absent keeps the "
                        "older policy-driven placement and serialized shape."));

// The first origins come after object storage in genesis, and they are permanent: growing to the
// target adds origins to them and does not replace them.
CORVEL_RECORD(
    BooterPlan, SETUP_RULES, doc("The resolved network-boot deployment intent."), FIELD(enabled),
    FIELD(bootstrap_instances)
        .doc("The number of permanent first origins, created during genesis after object storage."),
    FIELD(target_instances).doc("Desired active origins, normally two."),
    FIELD(below_policy)
        .doc("True until enough control-plane eligible hosts or domains are declared."),
    FIELD(placement_proposal).omit_empty());

CORVEL_RECORD(ClickhousePlan, SETUP_RULES, doc("The ClickHouse deployment."), FIELD(enabled),
              FIELD(instances).doc("The number of instances, one."));

// Code that chooses by profile has three cases to handle, since the catch-all is a value of its
// own beside the two real tables.
CORVEL_ENUM(SizeProfile, doc("Which size table the control-plane zones get."),
            MEMBER(Small, "small")
                .doc("A single-node datacenter: small zones, leaving memory for workloads."),
            MEMBER(Standard, "standard").doc("Every other datacenter."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_RECORD(ZoneSize, SETUP_RULES, doc("The size of one control-plane zone."),
              FIELD(memory_mib).doc("Memory in MiB."), FIELD(quota_gib).doc("Disk quota in GiB."));

// The sizes are written out beside the profile, so a reader of the plan sees the actual figures
// without a table to look them up in.
CORVEL_RECORD(ZoneSizes, SETUP_RULES, doc("The size of every control-plane zone."), FIELD(profile),
              FIELD(fdb), FIELD(corveld), FIELD(clickhouse), FIELD(dorvad));

// Counts distinct domains, not seats: seats in `rack-a`, `rack-b` and `rack-a` again, plus one
// with no domain, give 2. An empty list gives 0.
size_t domain_count(const std::vector<SeatProposal>& seats) {
  // Views avoid copying the names. They point into the caller's seats, which outlive this local
  // set.
  std::set<std::string_view> domains;
  // The reference is needed: with a copy of each seat, the views in the set would dangle after its
  // turn of the loop.
  for (const auto& seat : seats) {
    // A seat without a domain adds nothing, so several such seats are not mistaken for one shared
    // domain. A domain that is set but empty does count, as one name.
    if (seat.failure_domain) domains.insert(*seat.failure_domain);
  }
  return domains.size();
}

}  // namespace corvel::config
