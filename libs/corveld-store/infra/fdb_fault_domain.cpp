/*
 * Gives the fault-domain verdict types their serialised form; no verdict is computed here. Structs
 * with members get a record each, and the two unions then assign every alternative a tag. An
 * `Unverified` verdict carries a reason union inside it, so reading one goes through both unions.
 */
#include "corveld-store/infra/fdb_fault_domain.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(FdbCoordinatorPlacement,
              doc("The FDB coordinator-to-failure-domain identity join used as certification "
                  "evidence. Values are reported by FDB or declared by cluster intent; no network "
                  "address inference is represented here."),
              FIELD(zone_id), FIELD(host_cn_uuid), FIELD(failure_domain));

// Only alternatives that carry data need a record; the empty ones are fully expressed by their tag
// in the union below. The member tells which thing is at fault: a process or coordinator address,
// an FDB zone or a compute node.
CORVEL_RECORD(FdbFaultDomainHaReason::DuplicateCoordinatorAddress, FIELD(address));
CORVEL_RECORD(FdbFaultDomainHaReason::CoordinatorProcessMissing, FIELD(address));
CORVEL_RECORD(FdbFaultDomainHaReason::DuplicateProcessAddress, FIELD(address));
CORVEL_RECORD(FdbFaultDomainHaReason::MissingOrInvalidLocality, FIELD(address));
CORVEL_RECORD(FdbFaultDomainHaReason::DuplicateLocality, FIELD(zone_id));
CORVEL_RECORD(FdbFaultDomainHaReason::MissingOrInactiveFdbZone, FIELD(zone_id));
CORVEL_RECORD(FdbFaultDomainHaReason::MissingHostCn, FIELD(zone_id));
CORVEL_RECORD(FdbFaultDomainHaReason::DuplicateHostCn, FIELD(host_cn_uuid));
CORVEL_RECORD(FdbFaultDomainHaReason::UntrustedOrUndeclaredDomain, FIELD(host_cn_uuid));

// A new reason needs its struct, its place in `CORVEL_ONE_OF` and a line here. The tags are the
// names that `record::tag_of` prints, so changing one makes existing readers take it for
// `Unknown`. That alternative has no members, so the details of an unrecognised reason are not
// kept.
CORVEL_UNION(FdbFaultDomainHaReason, internal("reason"),
             doc("A stable, typed reason why fault-domain HA could not be certified."),
             ALTERNATIVE(FdbUnavailable, "fdb_unavailable"),
             ALTERNATIVE(DataUnhealthy, "data_unhealthy"),
             ALTERNATIVE(CoordinatorQuorumUnavailable, "coordinator_quorum_unavailable"),
             ALTERNATIVE(FewerThanThreeConfigured, "fewer_than_three_configured"),
             ALTERNATIVE(FewerThanThreeReachable, "fewer_than_three_reachable"),
             ALTERNATIVE(InsufficientZoneFaultTolerance, "insufficient_zone_fault_tolerance"),
             ALTERNATIVE(MissingCoordinatorAddress, "missing_coordinator_address"),
             ALTERNATIVE(DuplicateCoordinatorAddress, "duplicate_coordinator_address"),
             ALTERNATIVE(CoordinatorProcessMissing, "coordinator_process_missing"),
             ALTERNATIVE(DuplicateProcessAddress, "duplicate_process_address"),
             ALTERNATIVE(MissingOrInvalidLocality, "missing_or_invalid_locality"),
             ALTERNATIVE(DuplicateLocality, "duplicate_locality"),
             ALTERNATIVE(MissingOrInactiveFdbZone, "missing_or_inactive_fdb_zone"),
             ALTERNATIVE(MissingHostCn, "missing_host_cn"),
             ALTERNATIVE(DuplicateHostCn, "duplicate_host_cn"),
             ALTERNATIVE(ActiveClusterIntentUnavailable, "active_cluster_intent_unavailable"),
             ALTERNATIVE(UntrustedOrUndeclaredDomain, "untrusted_or_undeclared_domain"),
             ALTERNATIVE(FewerThanThreeDistinctDomains, "fewer_than_three_distinct_domains"),
             ALTERNATIVE(Unknown, "unknown").catch_all());

// A certified verdict lists the joined placements themselves, while an unverified one gives only
// counts beside its reason.
CORVEL_RECORD(FdbFaultDomainHaEvidence::Certified, FIELD(coordinators), FIELD(distinct_domains));
CORVEL_RECORD(FdbFaultDomainHaEvidence::Unverified, FIELD(reason), FIELD(coordinators_observed),
              FIELD(coordinators_mapped), FIELD(distinct_domains));

// This union is tagged by "state" and the reason by "reason". `Unknown` must be treated as not
// certified, since it tells nothing about the coordinators.
CORVEL_UNION(FdbFaultDomainHaEvidence, internal("state"),
             doc("A fault-domain HA conclusion drawn from one logical FDB observation."),
             ALTERNATIVE(Certified, "certified"), ALTERNATIVE(Unverified, "unverified"),
             ALTERNATIVE(Unknown, "unknown").catch_all());

}  // namespace corvel::store
