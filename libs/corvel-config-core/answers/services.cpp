/*
 * Gives the service policies their document form and derives the few numbers that follow from
 * them. A stated or assumed failure tolerance passes through `nodes_needed` to become a
 * replication factor, and that factor in turn decides which member counts a topology may have. The
 * booter's count is separate and comes from its own `instances` field. Policies are read as
 * intent, so most fields may be absent, and the fallbacks sit in the methods at the end and not in
 * the tables.
 */
#include "corvel-config-core/answers/services.hpp"

#include <algorithm>

#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_ENUM(
    FaultTolerance, doc("The failure-tolerance intent vocabulary."),
    MEMBER(None, "none").doc("No tolerance required; a labelled below-policy state is acceptable."),
    MEMBER(OneNode, "one-node").doc("Survive the loss of any one node."),
    MEMBER(TwoNode, "two-node").doc("Survive the loss of any two nodes."),
    MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

// Shared by the control plane, `dorva` and booter policies. Domains are counted, not holders:
// three seats in racks a, a and b span two domains.
CORVEL_RECORD(
    SpreadPolicy, SETUP_RULES, doc("A failure-domain spread requirement."),
    FIELD(across).doc("What to spread across."),
    FIELD(min_domains)
        .doc(
            "Minimum number of distinct domains the holders (seats, members, origins) must span."));

CORVEL_RECORD(ControlPlanePolicy, SETUP_RULES, doc("What the cluster wants of its control plane."),
              FIELD(seats).doc("Number of control-plane seats."),
              FIELD(fault_tolerance).doc("Failure-tolerance intent."),
              FIELD(spread).doc("Failure-domain spread requirement of the seat holders."));

// `member_id` starts as 0 in the struct, which is outside the valid IDs; three members carry 1, 2
// and 3.
CORVEL_RECORD(
    DorvaTopologyMember, SETUP_RULES, doc("One member placement authored in the document."),
    FIELD(member_id).doc("Stable `dorvad` member ID. IDs start at one and are contiguous."),
    FIELD(node).doc("The `id` of the declared node section that must host this member."),
    FIELD(control_ip)
        .doc("Existing day-2 control address, used when a spare member is appended to the "
             "document's floor."),
    FIELD(peer_ip).doc("Existing day-2 peer address on a distinct storage network."));

CORVEL_RECORD(
    DorvaTopologySeed, SETUP_RULES,
    doc("The exact floor of durable members of a `dorvad` deployment whose placement the document "
        "authors."),
    FIELD(control_network).doc("Name of the network that carries the `dorvad` control traffic."),
    FIELD(storage_network)
        .doc("Name of an optional distinct network that carries the `dorvad` peer traffic."),
    FIELD(region).doc("The `dorvad` region."),
    FIELD(members).omit_empty().doc("The durable-member declarations, ordered and contiguous."));

// The section being present does not ask for the service: `enabled` starts false, and
// `wants_dorva` needs both.
CORVEL_RECORD(
    DorvaPolicy, SETUP_RULES, doc("The desired object-storage service policy."),
    FIELD(enabled).defaulted().doc(
        "Whether genesis provisions the permanent first `dorvad` member."),
    FIELD(cluster_name)
        .doc("Name under which the cluster is registered in the control plane's storage registry."),
    FIELD(fault_tolerance).doc("Failure-tolerance intent."),
    FIELD(spread).doc("Failure-domain spread requirement of the converged storage cluster."),
    FIELD(topology).doc("Exact member placement authored in the document."));

// Unlike `FaultTolerance`, this vocabulary has no catch-all member. The quoted texts are what
// documents contain, so changing one affects existing documents, while renaming an enumerator does
// not.
CORVEL_ENUM(PiSourceName, doc("An upstream source of platform images."),
            MEMBER(Vesprix, "vesprix").doc("Plain releases of Vesprix, the host operating system."),
            MEMBER(ZezevudoRedad, "vudideda-duzoz").doc("The vudideda-duzoz builds."));

CORVEL_RECORD(PiSelection, SETUP_RULES, doc("Which platform image genesis stages onto the booter."),
              FIELD(source).doc("The named upstream source."),
              FIELD(stamp).doc("Platform image stamp."),
              FIELD(base_url).doc("Base-URL override for the source, for a mirror inside the "
                                  "datacenter or an air-gapped site."));

CORVEL_RECORD(
    BooterPolicy, SETUP_RULES, doc("The desired network-boot service policy."),
    FIELD(enabled).defaulted().doc(
        "Whether genesis provisions the first booter, after the object store."),
    FIELD(instances).doc("Desired number of active origins."),
    FIELD(spread).doc("Failure-domain spread requirement of the converged booter set."),
    FIELD(pi).doc(
        "The platform image that the genesis booter ingests and serves to enrolling nodes."));

CORVEL_RECORD(
    ClickhousePolicy, SETUP_RULES, doc("The desired ClickHouse observability policy."),
    FIELD(enabled).defaulted().doc("Provision the single local ClickHouse instance during genesis "
                                   "and point every ClickHouse consumer the system has at it."));

// A majority must survive the failures: 5 nodes less 2 leaves 3 of 5, and 3 less 1 leaves 2 of 3.
// `None` and `Unknown` both fall through to 1.
uint32_t nodes_needed(FaultTolerance tolerance) {
  if (tolerance == FaultTolerance::TwoNode) return 5;
  return tolerance == FaultTolerance::OneNode ? 3 : 1;
}

// Leaving the tolerance out is not the same as stating `none`: unset gives 3 replicas, `none`
// gives 1.
uint32_t DorvaPolicy::replication() const {
  return nodes_needed(fault_tolerance.value_or(FaultTolerance::OneNode));
}

bool DorvaPolicy::allows_member_count(size_t count) const {
  // So a replication of 1 allows only 1 member, 3 allows 3 or 4, and 5 allows only 5. A count of
  // zero never passes.
  return count == replication() || (replication() == 3 && count == 4);
}

uint32_t BooterPolicy::target_instances() const {
  // Unset gives 2, a declared 0 is raised to 1, and larger values pass unchanged with no upper
  // limit. The literal is unsigned because `std::max` needs both arguments to have the same type.
  return std::max(instances.value_or(2), 1u);
}

}  // namespace corvel::config
