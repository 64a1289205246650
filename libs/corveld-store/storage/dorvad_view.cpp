/*
 * Turns the stored deployment and its nested topology change into the structs an operator sees,
 * and lists the fields and wire texts of those structs. The conversion runs from the outside in:
 * the deployment's from calls the reconfiguration's, which calls the scale-down's, which converts
 * the capacity check and the proof. Each level names the values it passes on, so a value added to
 * a stored record stays out of the view until someone adds it here. The per-member status rows
 * have their tables in this file, but no function here fills them.
 */
#include "corveld-store/storage/dorvad_view.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Unknown is an ordinary member in the five enums of this file, without the catch_all that
// DorvadUpdateNodePhase gives its own Unknown.
CORVEL_ENUM(DorvadNodeRole,
            doc("Whether a status row describes a member in the durable RF=3 placement or the "
                "temporary fourth member created by the replacement workflow."),
            MEMBER(Current, "current"), MEMBER(Replacement, "replacement"),
            MEMBER(Unknown, "unknown"));

// Retiring is also an observed health below. Here it says what is wanted of the member, there what
// was seen, so one may be set without the other.
CORVEL_ENUM(DorvadNodeDesiredState,
            doc("Operator intent for a Dorvad member, kept separate from live health."),
            MEMBER(Serving, "serving"), MEMBER(Retiring, "retiring"), MEMBER(Unknown, "unknown"));

CORVEL_ENUM(DorvadNodeProvisionState,
            doc("Durable provisioning state derived from the placement's job reference."),
            MEMBER(NotSubmitted, "not_submitted"), MEMBER(Pending, "pending"),
            MEMBER(InProgress, "in_progress"), MEMBER(Completed, "completed"),
            MEMBER(Failed, "failed"), MEMBER(Missing, "missing"), MEMBER(Unknown, "unknown"));

CORVEL_ENUM(DorvadNodeMembershipState,
            doc("Whether the target Dorvad endpoint reports the declared member identity."),
            MEMBER(NotChecked, "not_checked"), MEMBER(Present, "present"),
            MEMBER(Missing, "missing"), MEMBER(Mismatched, "mismatched"),
            MEMBER(Unavailable, "unavailable"), MEMBER(Unknown, "unknown"));

CORVEL_ENUM(DorvadNodeObservedHealth,
            doc("Live per-placement health. This is an observation, not the deployment's desired "
                "lifecycle state."),
            MEMBER(Planned, "planned"), MEMBER(Provisioning, "provisioning"),
            MEMBER(Healthy, "healthy"), MEMBER(Degraded, "degraded"),
            MEMBER(Unreachable, "unreachable"), MEMBER(Failed, "failed"),
            MEMBER(Retiring, "retiring"), MEMBER(Destroyed, "destroyed"),
            MEMBER(Missing, "missing"), MEMBER(Stale, "stale"), MEMBER(Unknown, "unknown"));

// The zone, job and observation fields are optional in the struct: a placement that has no zone
// yet has a row without them, not a row with nil IDs.
CORVEL_RECORD(DorvadNodeStatus, omit_absent,
              doc("Operator-safe status projection for one declared Dorvad placement.\n\nThis "
                  "deliberately contains no bootstrap credentials and no raw probe or "
                  "provisioning error text. Detailed failures remain in their existing "
                  "privileged operation/job surfaces, where normal redaction rules apply."),
              FIELD(node_id), FIELD(rack), FIELD(cn_uuid), FIELD(control_ip), FIELD(peer_ip),
              FIELD(role), FIELD(desired_state), FIELD(infra_zone_id), FIELD(infra_zone_state),
              FIELD(provision_job_id), FIELD(provision_state), FIELD(membership_state),
              FIELD(observed_health), FIELD(observed_at));

CORVEL_RECORD(DorvadScaleDownCapacityView,
              doc("Operator-safe projection of one pinned declarative topology target."),
              FIELD(observed_at), FIELD(observer_node_id), FIELD(membership_version),
              FIELD(replication_factor), FIELD(retiring_live_bytes), FIELD(survivor_total_bytes),
              FIELD(survivor_free_bytes), FIELD(survivor_reserved_bytes),
              FIELD(survivor_usable_bytes), FIELD(required_bytes));

CORVEL_RECORD(DorvadScaleDownProofView, FIELD(audit_id), FIELD(observer_node_id), FIELD(node_id),
              FIELD(membership_version), FIELD(replication_factor), FIELD(started_at),
              FIELD(completed_at), FIELD(current_objects_scanned), FIELD(history_versions_scanned),
              FIELD(replicated_objects_pending), FIELD(ec_shard_references), FIELD(underreplicated),
              FIELD(scan_failures), FIELD(transient_failures), FIELD(lost_objects));

// The two observer lists are defaulted, as they are plain vectors that cannot be absent: an empty
// list stands for no observers so far. The optional fields need no such default.
CORVEL_RECORD(DorvadScaleDownView, omit_absent, FIELD(retiring_node_id), FIELD(capacity),
              FIELD(drain_observers).defaulted().no_schema_default(), FIELD(proof),
              FIELD(writes_fenced), FIELD(one_way),
              FIELD(membership_removed_observers).defaulted().no_schema_default(),
              FIELD(reduced_cluster_healthy_at), FIELD(teardown_job_id), FIELD(zone_destroyed_at));

// The member counts are 64-bit in the struct and carry the format name uint, unlike the two
// replication values, which are 32-bit and keep their default format.
CORVEL_RECORD(DorvadReconfigurationView, omit_absent,
              doc("Operator-safe projection of one pinned declarative topology target."),
              FIELD(operation_id), FIELD(kind), FIELD(phase), FIELD(source_plan_hash),
              FIELD(target_plan_hash), FIELD(source_replication), FIELD(target_replication),
              FIELD(source_member_count).format("uint"), FIELD(target_member_count).format("uint"),
              FIELD(nodes), FIELD(scale_down), FIELD(started_at), FIELD(updated_at));

// The order here follows the struct in the header. The fields that from leaves unset are listed as
// well, because the table describes the finished view and not just the part that comes out of the
// stored record.
CORVEL_RECORD(
    DorvadDeploymentView, omit_absent,
    doc("Wire-side projection of [`DorvadDeployment`] that redacts secrets."), FIELD(id),
    FIELD(plan_version), FIELD(name), FIELD(plan_hash), FIELD(replication), FIELD(image_uuid),
    FIELD(image_stamp), FIELD(s3_endpoint), FIELD(allow_insecure_s3_endpoint).defaulted(),
    FIELD(region), FIELD(require_fdb_ha), FIELD(fdb_ha_evidence), FIELD(control_network),
    FIELD(storage_network), FIELD(nodes),
    FIELD(node_statuses)
        .defaulted()
        .no_schema_default()
        .doc("Live, operator-safe projection for every declared placement. Older servers omitted "
             "this field; clients must therefore accept an empty collection."),
    FIELD(storage_cluster_id), FIELD(state), FIELD(state_changed_at), FIELD(state_reason),
    FIELD(replacement), FIELD(update), FIELD(reconfiguration),
    FIELD(apply_disposition)
        .doc("Present only on the declarative create/apply response. GET and list projections "
             "omit it because they did not observe an apply decision."),
    FIELD(created_at), FIELD(updated_at));

// The values are matched to the view's members by position, so this list must keep the order of
// the struct in the header. Six 64-bit byte counts stand side by side: swapping two of them, say
// total and free, would still compile and show each under the other's name.
DorvadScaleDownCapacityView DorvadScaleDownCapacityView::from(
    const DorvadScaleDownCapacityCheck& c) {
  return {c.observed_at,         c.observer_node_id,        c.membership_version,
          c.replication_factor,  c.retiring_live_bytes,     c.survivor_total_bytes,
          c.survivor_free_bytes, c.survivor_reserved_bytes, c.survivor_usable_bytes,
          c.required_bytes};
}

// Filled by position as well. The observer's node ID comes before the ID of the node the proof is
// about, both 32-bit, and the last eight values are all 64-bit counters, so the compiler would not
// notice a changed order.
DorvadScaleDownProofView DorvadScaleDownProofView::from(const DorvadScaleDownProofCheckpoint& p) {
  return {p.audit_id,
          p.observer_node_id,
          p.node_id,
          p.membership_version,
          p.replication_factor,
          p.started_at,
          p.completed_at,
          p.current_objects_scanned,
          p.history_versions_scanned,
          p.replicated_objects_pending,
          p.ec_shard_references,
          p.underreplicated,
          p.scan_failures,
          p.transient_failures,
          p.lost_objects};
}

// Copies the checkpoints as they stand and judges none of them: a proof that reports lost objects
// is passed on like one that reports zero.
DorvadScaleDownView DorvadScaleDownView::from(const DorvadScaleDownProgress& p) {
  // Designated initializers must follow the order of declaration, and a member that is skipped
  // keeps its default, so capacity and proof start out absent. The time of the irreversible step
  // is reduced to a yes or no: one_way is true as soon as irreversible_at holds a value, and the
  // time itself is not shown.
  DorvadScaleDownView view{.retiring_node_id = p.retiring_node_id,
                           .drain_observers = p.drain_observers,
                           .writes_fenced = p.writes_fenced,
                           .one_way = p.irreversible_at.has_value(),
                           .membership_removed_observers = p.membership_removed_observers,
                           .reduced_cluster_healthy_at = p.reduced_cluster_healthy_at,
                           .teardown_job_id = p.teardown_job_id,
                           .zone_destroyed_at = p.zone_destroyed_at};
  // These two need a conversion of their own and are dereferenced only when present. A scale-down
  // that has no capacity check or proof yet keeps the field absent, rather than showing a row of
  // zeros that could pass for a result.
  if (p.capacity) view.capacity = DorvadScaleDownCapacityView::from(*p.capacity);
  if (p.proof) view.proof = DorvadScaleDownProofView::from(*p.proof);
  return view;
}

// The progress holds the source and the target plan in full, and the view keeps just the hash, the
// replication and the number of members of each. Growing from 3 nodes to 5 shows as counts 3 and
// 5, with the per-node progress copied beside them.
DorvadReconfigurationView DorvadReconfigurationView::from(const DorvadReconfigurationProgress& p) {
  DorvadReconfigurationView view{.operation_id = p.operation_id,
                                 .kind = p.kind,
                                 .phase = p.phase,
                                 .source_plan_hash = p.source_plan_hash,
                                 .target_plan_hash = p.target_plan_hash,
                                 .source_replication = p.source.replication,
                                 .target_replication = p.target.replication,
                                 .source_member_count = p.source.nodes.size(),
                                 .target_member_count = p.target.nodes.size(),
                                 .nodes = p.nodes,
                                 .started_at = p.started_at,
                                 .updated_at = p.updated_at};
  // Absent stays absent, so a client can tell from this field whether the change has any
  // scale-down progress.
  if (p.scale_down) view.scale_down = DorvadScaleDownView::from(*p.scale_down);
  return view;
}

// Takes the record by value so that its strings and lists can be moved into the view. A caller
// that still needs the record passes a copy; one that is done with it can move it in and save the
// copying.
DorvadDeploymentView DorvadDeploymentView::from(DorvadDeployment d) {
  // This list decides what leaves the store. Placements, replacement and update go over whole, so
  // a field added to one of those types reaches the view with no change here and must be fit for
  // an operator to see.
  DorvadDeploymentView view{.id = d.id,
                            .plan_version = d.plan_version,
                            .name = std::move(d.name),
                            .plan_hash = std::move(d.plan_hash),
                            .replication = d.replication,
                            .image_uuid = d.image_uuid,
                            .image_stamp = std::move(d.image_stamp),
                            .s3_endpoint = std::move(d.s3_endpoint),
                            .allow_insecure_s3_endpoint = d.allow_insecure_s3_endpoint,
                            .region = std::move(d.region),
                            .require_fdb_ha = d.require_fdb_ha,
                            .control_network = std::move(d.control_network),
                            .storage_network = std::move(d.storage_network),
                            .nodes = std::move(d.nodes),
                            .storage_cluster_id = d.storage_cluster_id,
                            .state = d.state,
                            .state_changed_at = d.state_changed_at,
                            .state_reason = std::move(d.state_reason),
                            .replacement = std::move(d.replacement),
                            .update = std::move(d.update),
                            .created_at = d.created_at,
                            .updated_at = d.updated_at};
  // Reading d is still valid here because the moves above did not touch its reconfiguration. That
  // member has a view type of its own, since the stored form carries both plans.
  if (d.reconfiguration) view.reconfiguration = DorvadReconfigurationView::from(*d.reconfiguration);
  return view;
}

}  // namespace corvel::store
