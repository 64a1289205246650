// The records of a pinned topology change, the diff of a requested plan, and the scale-up: its
// target check, its progress, and the checkpoints of the members it adds.
#include <algorithm>
#include <map>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {

// `Unknown` has no handling of its own: `validate_against` lets it fall to the final refusal, so
// such a change is not accepted as either direction.
CORVEL_ENUM(DorvadReconfigurationKind,
            doc("Direction of a durable topology change. The persisted target is generic so a "
                "later scale-down executor can use the same checkpoint boundary."),
            MEMBER(ScaleUp, "scale_up"), MEMBER(ScaleDown, "scale_down"),
            MEMBER(Unknown, "unknown").catch_all());

// Both directions share this enum. `validate_against` allows a scale-up only `AddingMembers`,
// `RaisingReplication` and `Failed`; a scale-down gets the phases ranked by
// `scale_down_phase_rank`, plus `Failed`. Since that rank is the numeric value, a new phase has to
// be placed with `Committing` as the dividing point.
CORVEL_ENUM(DorvadReconfigurationPhase, doc("Target-wide phase for one durable topology change."),
            MEMBER(Preflight, "preflight"), MEMBER(LoweringReplication, "lowering_replication"),
            MEMBER(Draining, "draining"), MEMBER(Evacuating, "evacuating"),
            MEMBER(Fencing, "fencing"), MEMBER(RemovingMembership, "removing_membership"),
            MEMBER(VerifyingReducedCluster, "verifying_reduced_cluster"),
            MEMBER(RetiringZone, "retiring_zone"), MEMBER(Committing, "committing"),
            MEMBER(AddingMembers, "adding_members"),
            MEMBER(RaisingReplication, "raising_replication"), MEMBER(Failed, "failed"),
            MEMBER(Unknown, "unknown").catch_all());

// A member moves from `Pending` through `Provisioning` and `Admitting` to `Converged`, one step
// per deployment method below. A member in `Failed` is refused by `begin_reconfiguration_node`,
// which starts only from `Pending` or `Provisioning`.
CORVEL_ENUM(DorvadReconfigurationNodePhase,
            doc("Durable phase of one target member added by a reconfiguration."),
            MEMBER(Pending, "pending"), MEMBER(Provisioning, "provisioning"),
            MEMBER(Admitting, "admitting"), MEMBER(Converged, "converged"),
            MEMBER(Failed, "failed"), MEMBER(Unknown, "unknown").catch_all());

// `begin_reconfiguration_node` writes the zone and job IDs together, and the later steps refuse a
// checkpoint that lacks either one.
CORVEL_RECORD(DorvadReconfigurationNodeProgress, omit_absent,
              doc("Durable, secret-free checkpoint for one member in a topology change."),
              FIELD(node_id), FIELD(phase), FIELD(infra_zone_id), FIELD(provision_job_id),
              FIELD(failure), FIELD(updated_at));

// The capacity step requires `observer_node_id` to be a source member, `replication_factor` to
// equal the source factor, and `required_bytes` not to exceed `survivor_usable_bytes`.
CORVEL_RECORD(DorvadScaleDownCapacityCheck,
              doc("Conservative capacity arithmetic accepted during scale-down preflight. All "
                  "fields are aggregate facts and contain no object or tenant identity."),
              FIELD(observed_at), FIELD(observer_node_id), FIELD(membership_version),
              FIELD(replication_factor), FIELD(retiring_live_bytes), FIELD(survivor_total_bytes),
              FIELD(survivor_free_bytes), FIELD(survivor_reserved_bytes),
              FIELD(survivor_usable_bytes), FIELD(required_bytes));

// For the proof to be accepted, the six counts from `replicated_objects_pending` to `lost_objects`
// must be zero, and `node_id` must be the retiring member.
CORVEL_RECORD(DorvadScaleDownProofCheckpoint,
              doc("Counts-only durable copy of one accepted Dorvad evacuation proof."),
              FIELD(audit_id), FIELD(observer_node_id), FIELD(node_id), FIELD(membership_version),
              FIELD(replication_factor), FIELD(started_at), FIELD(completed_at),
              FIELD(current_objects_scanned), FIELD(history_versions_scanned),
              FIELD(replicated_objects_pending), FIELD(ec_shard_references), FIELD(underreplicated),
              FIELD(scan_failures), FIELD(transient_failures), FIELD(lost_objects));

// The fields fill in roughly the order of the retirement steps, and each doubles as the replay
// mark of its step. Empty observer lists and a false `writes_fenced` mean that the step has not
// happened.
CORVEL_RECORD(DorvadScaleDownProgress, omit_absent,
              doc("Durable, secret-free checkpoints for one member retirement."),
              FIELD(retiring_node_id), FIELD(capacity), FIELD(drain_observers).defaulted(),
              FIELD(proof), FIELD(writes_fenced).defaulted(), FIELD(irreversible_at),
              FIELD(membership_removed_observers).defaulted(), FIELD(reduced_cluster_healthy_at),
              FIELD(teardown_job_id), FIELD(zone_destroyed_at));

CORVEL_NEWTYPE(DorvadScaleDownUpdate::CapacityAccepted, check);
CORVEL_RECORD(DorvadScaleDownUpdate::DrainConverged,
              expected_as("struct variant DorvadScaleDownUpdate::DrainConverged"),
              FIELD(observers));
CORVEL_NEWTYPE(DorvadScaleDownUpdate::EvacuationProven, proof);
CORVEL_RECORD(DorvadScaleDownUpdate::MembershipRemoved,
              expected_as("struct variant DorvadScaleDownUpdate::MembershipRemoved"),
              FIELD(observers));
CORVEL_RECORD(DorvadScaleDownUpdate::ZoneRetirementSubmitted,
              expected_as("struct variant DorvadScaleDownUpdate::ZoneRetirementSubmitted"),
              FIELD(job_id));

// `advance_scale_down` visits the chosen alternative with a visitor that has one overload for each
// of these ten. A new alternative needs an overload there too, or the visit does not compile.
CORVEL_UNION(DorvadScaleDownUpdate, expected_as("enum DorvadScaleDownUpdate"),
             ALTERNATIVE(CapacityAccepted, "capacity_accepted"),
             ALTERNATIVE(ReplicationConverged, "replication_converged"),
             ALTERNATIVE(DrainConverged, "drain_converged"),
             ALTERNATIVE(EvacuationProven, "evacuation_proven"),
             ALTERNATIVE(WriteFenced, "write_fenced"),
             ALTERNATIVE(IrreversibleBoundaryCrossed, "irreversible_boundary_crossed"),
             ALTERNATIVE(MembershipRemoved, "membership_removed"),
             ALTERNATIVE(ReducedClusterHealthy, "reduced_cluster_healthy"),
             ALTERNATIVE(ZoneRetirementSubmitted, "zone_retirement_submitted"),
             ALTERNATIVE(ZoneDestroyed, "zone_destroyed"));

// `nodes` belongs to a scale-up and `scale_down` to a scale-down; `validate_against` refuses a
// record that fills the one of the other direction.
CORVEL_RECORD(DorvadReconfigurationProgress, omit_absent,
              doc("Complete pinned intent and restart checkpoints for a topology change."),
              FIELD(kind), FIELD(operation_id), FIELD(phase), FIELD(source_plan_hash),
              FIELD(target_plan_hash), FIELD(source), FIELD(target), FIELD(nodes),
              FIELD(scale_down), FIELD(started_at), FIELD(updated_at));

std::string display_name(DorvadReconfigurationPhase phase) {
  return record::declared_name(phase);
}

std::string display_name(DorvadReconfigurationNodePhase phase) {
  return record::declared_name(phase);
}

// The rank is the enumerator's numeric value, so it depends on declaration order: the scale-down
// phases must run in sequence up to `Committing`, with the others after it. Callers use the empty
// result to tell that a phase lies outside the scale-down sequence.
std::optional<uint32_t> scale_down_phase_rank(DorvadReconfigurationPhase phase) {
  const auto rank = static_cast<uint32_t>(phase);
  if (rank <= static_cast<uint32_t>(DorvadReconfigurationPhase::Committing)) return rank;
  return std::nullopt;
}

namespace {

using Index = std::map<uint32_t, const DorvadNodePlacement*>;
using enum DorvadReconfigurationNodePhase;

// The map holds pointers into the caller's rows, so those must stay in place while the index is
// used. It iterates by ascending id whatever the input order, and on a duplicate id the first row
// wins.
Index index_of(std::span<const DorvadNodePlacement> nodes) {
  Index index;
  for (const auto& node : nodes) index.emplace(node.node_id, &node);
  return index;
}

/// The requested placements whose ids the current ones lack, by id.
std::vector<DorvadNodePlacement> additions(const Index& current, const Index& requested) {
  std::vector<DorvadNodePlacement> added;
  // Walking the map yields ascending ids, which `check_contiguous` needs. With the arguments
  // swapped the same function gives the removed members, as `DorvadTopologyDiff::between` does.
  for (const auto& [id, node] : requested) {
    if (!current.contains(id)) added.push_back(*node);
  }
  return added;
}

/// New members take the ids right above the largest one, without gaps.
Result<> check_contiguous(const DorvadDeployment& deployment,
                          std::span<const DorvadNodePlacement> added) {
  // With 4 as the next free id, additions 4 and 5 pass. Additions 4 and 6 are refused with
  // "contiguous from 5; found 6", since the expected id has advanced by then. `added` must be in
  // ascending order.
  uint32_t expected = TRY(deployment.next_node_id());
  for (const auto& node : added) {
    if (node.node_id != expected) {
      return dorvad_refusal(fmt::format("new Dorvad node IDs must be contiguous from {}; found {}",
                                        expected, node.node_id));
    }
    // Stops before the increment below would wrap to 0, which is not a valid node id. The largest
    // 32-bit value is therefore never given to a new member.
    if (node.node_id == UINT32_MAX) return dorvad_refusal("Dorvad node ID space is exhausted");
    ++expected;
  }
  return {};
}

// Keeps the input order, so comparing two results tests order as well as membership;
// `validate_against` relies on this.
std::vector<uint32_t> ids_of(std::span<const DorvadNodePlacement> nodes) {
  std::vector<uint32_t> ids;
  for (const auto& node : nodes) ids.push_back(node.node_id);
  return ids;
}

std::vector<uint32_t> ids_of(std::span<const DorvadReconfigurationNodeProgress> checkpoints) {
  std::vector<uint32_t> ids;
  for (const auto& checkpoint : checkpoints) ids.push_back(checkpoint.node_id);
  return ids;
}

/// The checks of a scale-up's pinned target and node addresses, shared by the target check.
Result<> check_target_rows(const DorvadDeployment& deployment,
                           std::span<const DorvadNodePlacement> nodes) {
  // Sorted rows are part of the contract, not a convenience: checkpoints, additions and survivor
  // lists are later compared in id order.
  if (!strictly_increasing_ids(nodes)) {
    return dorvad_refusal("Dorvad target nodes must be sorted by strictly increasing node ID");
  }
  // Zone and job identities enter a row in `complete_reconfiguration_node`, from the member's
  // checkpoint, so a target that already carries them is refused.
  if (std::ranges::any_of(nodes, &DorvadNodePlacement::has_runtime_identity)) {
    return dorvad_refusal("Dorvad target nodes must not contain runtime zone or job identities");
  }
  std::set<uint32_t> ids;
  std::set<Uuid> cns;
  std::set<std::string> racks;
  std::set<Ipv4Addr> control_ips, peer_ips;
  for (const auto& node : nodes) {
    // Each `insert` reports false for a value already seen, so the condition records and tests at
    // once. Racks must be distinct here, one per member, whereas the scale-down check lets members
    // share a rack as long as enough distinct ones remain.
    if (node.node_id == 0 || node.cn_uuid.is_nil() || !valid_dorvad_rack(node.rack) ||
        !ids.insert(node.node_id).second || !cns.insert(node.cn_uuid).second ||
        !racks.insert(node.rack).second || !control_ips.insert(node.control_ip).second ||
        !peer_ips.insert(node.peer_ip).second) {
      return dorvad_refusal(
          "Dorvad target nodes require unique non-zero IDs, CNs, racks, control IPs, and peer "
          "IPs");
    }
    if (!deployment.dual_network() && node.control_ip != node.peer_ip) {
      return dorvad_refusal("single-network node control and peer IPs must match");
    }
    if (deployment.dual_network() && node.control_ip == node.peer_ip) {
      return dorvad_refusal("dual-network node control and peer IPs must differ");
    }
  }
  // On a single network each node has the same address in both roles, so the two sets coincide by
  // design and the test would refuse every target.
  if (deployment.dual_network() && control_and_peer_sets_overlap(nodes)) {
    return dorvad_refusal("dual-network control and peer address sets must not overlap");
  }
  return {};
}

/// The common opening of the four member and replication steps.
Result<DorvadReconfigurationProgress*> pinned_for(DorvadDeployment& d, const Uuid& operation_id) {
  // The operation ID ties a step to the change it was issued for, so a late call from an earlier
  // change cannot alter the current one. The result points into `d.reconfiguration` and is valid
  // only while that change stays in place.
  if (!d.reconfiguration) return dorvad_refusal("Dorvad deployment has no reconfiguration target");
  if (d.reconfiguration->operation_id != operation_id) {
    return dorvad_refusal("stale Dorvad reconfiguration operation");
  }
  return &*d.reconfiguration;
}

Result<> must_be_reconfiguring(const DorvadDeployment& d) {
  if (d.state != DorvadDeploymentState::Reconfiguring) {
    return dorvad_refusal("Dorvad deployment is not reconfiguring");
  }
  return {};
}

// The pointer refers into `progress.nodes`, so nothing may grow or reorder that list while it is
// held. Null means that the change does not add this node.
DorvadReconfigurationNodeProgress* checkpoint_of(DorvadReconfigurationProgress& progress,
                                                 uint32_t node_id) {
  const auto found =
      std::ranges::find(progress.nodes, node_id, &DorvadReconfigurationNodeProgress::node_id);
  return found == progress.nodes.end() ? nullptr : &*found;
}

Error not_part_of(uint32_t node_id) {
  return dorvad_refusal(fmt::format("node {} is not part of the reconfiguration", node_id));
}

bool all_converged(const DorvadReconfigurationProgress& progress) {
  return std::ranges::all_of(progress.nodes, [](const auto& c) { return c.phase == Converged; });
}

// The change and the deployment carry separate update times, and each recorded step moves both to
// the same instant. Replays that return early skip this call and leave the times alone.
void touch(DorvadDeployment& d, DorvadReconfigurationProgress& progress, Time now) {
  progress.updated_at = now;
  d.updated_at = now;
}

}  // namespace

// Describes the difference without deciding a direction: `validate_scale_up` and
// `validate_scale_down` judge the result. A request that alters anything besides members and
// replication is refused before the diff is made.
Result<DorvadTopologyDiff> DorvadDeployment::diff_requested_topology(
    const NewDorvadDeployment& requested) const {
  TRY(requested.validate_v2());
  if (std::ranges::any_of(requested.nodes, &DorvadNodePlacement::has_runtime_identity)) {
    return dorvad_refusal(
        "requested Dorvad nodes must not supply runtime zone or provisioning state");
  }
  // The endpoint is tested apart from the other fixed fields so that its refusal can say what
  // differs.
  if (requested.s3_endpoint != s3_endpoint ||
      requested.allow_insecure_s3_endpoint != allow_insecure_s3_endpoint) {
    return dorvad_refusal("the S3 endpoint cannot change in the same plan as Dorvad topology");
  }
  // The last term is not a comparison: a request that sets `allow_below_policy` is refused
  // whatever the deployment holds.
  if (requested.plan_version != plan_version || requested.name != name ||
      requested.image_uuid != image_uuid || requested.region != region ||
      requested.require_fdb_ha != require_fdb_ha || requested.control_network != control_network ||
      requested.storage_network != storage_network || requested.allow_below_policy) {
    return dorvad_refusal(
        "Dorvad topology changes may only add or remove nodes and change replication; image, "
        "network, region, FDB policy, and deployment identity are immutable");
  }

  auto diff =
      DorvadTopologyDiff::between(topology_snapshot(), requested.replication, requested.nodes);
  // Skipped when nothing is added, so a request that only removes members does not fail on finding
  // the next free id.
  if (!diff.added.empty()) TRY(check_contiguous(*this, diff.added));
  return diff;
}

// Compares by node id. Current ids 1, 2, 3, 4 against requested 1, 2, 3, 5 give 5 as added and 4
// as removed, while 1, 2 and 3 are examined for changed placement. Rows are copied into the
// result, so it does not depend on the inputs afterwards.
DorvadTopologyDiff DorvadTopologyDiff::between(const DorvadTopologySnapshot& current,
                                               uint32_t replication,
                                               std::span<const DorvadNodePlacement> requested) {
  const auto held = index_of(current.nodes);
  const auto wanted = index_of(requested);
  DorvadTopologyDiff diff{.added = additions(held, wanted),
                          .removed = additions(wanted, held),
                          .source_replication = current.replication,
                          .target_replication = replication};
  // An id missing from the request is skipped here because it is already listed in `removed`. The
  // changed ids come out in ascending order.
  for (const auto& [id, node] : held) {
    const auto other = wanted.find(id);
    if (other != wanted.end() && !node->same_declared_placement(*other->second)) {
      diff.changed_node_ids.push_back(id);
    }
  }
  return diff;
}

// Works on the diff alone, so the limits that need the whole target, such as an odd factor no
// larger than the member count, are left to `validate_scale_up_target`. Keeping the factor is
// allowed: three members to four at factor 3 passes.
Result<> DorvadTopologyDiff::validate_scale_up() const {
  if (!removed.empty()) {
    return dorvad_refusal(
        "scale-down is not implemented; drain, repair, and decommission support is required "
        "before this target can be applied");
  }
  if (!changed_node_ids.empty()) {
    return dorvad_refusal(fmt::format(
        "Dorvad scale-up cannot apply an existing-node placement mutation (node IDs: {})",
        bracketed(changed_node_ids)));
  }
  if (added.empty()) return dorvad_refusal("Dorvad scale-up must add at least one node");
  if (target_replication < source_replication) {
    return dorvad_refusal("Dorvad scale-up cannot decrease the replication factor");
  }
  return {};
}

// Returns the members to add, in ascending id order, which becomes the order of their checkpoints.
// It runs while planning and again inside `validate_against`.
Result<std::vector<DorvadNodePlacement>> validate_scale_up_target(
    const DorvadDeployment& deployment, const DorvadTopologySnapshot& target) {
  const auto n = target.nodes.size();
  const auto r = target.replication;
  // With five members a factor of 3 or 5 is possible. With four only 3 is, because 4 fails the odd
  // test below and 5 exceeds the member count.
  if (n < 3 || r < 3 || n < r) {
    return dorvad_refusal(
        "Dorvad reconfiguration target requires at least three members and replication between "
        "3 and the member count");
  }
  if (r % 2 == 0) return dorvad_refusal("Dorvad reconfiguration target replication must be odd");
  if (r < deployment.replication) {
    return dorvad_refusal("Dorvad scale-up cannot decrease the replication factor");
  }
  TRY(check_target_rows(deployment, target.nodes));

  const auto current = index_of(deployment.nodes);
  const auto wanted = index_of(target.nodes);
  // This loop has to finish before the next one, whose `wanted.at(id)` throws for an id the target
  // lacks.
  for (const auto& [id, node] : current) {
    if (!wanted.contains(id)) {
      return dorvad_refusal(
          "scale-down is not implemented; source members cannot be removed from a scale-up "
          "target");
    }
  }
  for (const auto& [id, node] : current) {
    if (!node->same_declared_placement(*wanted.at(id))) {
      return dorvad_refusal(
          fmt::format("existing Dorvad node {} cannot change placement during scale-up", id));
    }
  }
  auto added = additions(current, wanted);
  if (added.empty()) return dorvad_refusal("Dorvad scale-up target must add at least one node");
  // New ids continue from the deployment's next free one, so a gap left among older ids cannot be
  // filled by a scale-up.
  TRY(check_contiguous(deployment, added));
  return added;
}

Result<DorvadReconfigurationProgress> DorvadReconfigurationProgress::plan_scale_up(
    const DorvadDeployment& deployment, const Uuid& operation_id, std::string target_plan_hash,
    DorvadTopologySnapshot target, Time now) {
  if (operation_id.is_nil()) {
    return dorvad_refusal("Dorvad reconfiguration operation ID must not be nil");
  }
  // Has to run before `target` is moved into the progress record below.
  const auto added = TRY(validate_scale_up_target(deployment, target));
  DorvadReconfigurationProgress progress{.kind = DorvadReconfigurationKind::ScaleUp,
                                         .operation_id = operation_id,
                                         .phase = DorvadReconfigurationPhase::AddingMembers,
                                         .source_plan_hash = deployment.plan_hash,
                                         .target_plan_hash = std::move(target_plan_hash),
                                         .source = deployment.topology_snapshot(),
                                         .target = std::move(target),
                                         .started_at = now,
                                         .updated_at = now};
  // Every addition gets its checkpoint now, in id order. `begin_reconfiguration_node` picks the
  // first one that has not converged, so this order is also the order in which members join.
  for (const auto& node : added) {
    progress.nodes.push_back({.node_id = node.node_id, .phase = Pending, .updated_at = now});
  }
  // Repeats the target check on the assembled record and adds what has not been tested yet, such
  // as the plan hash. The deployment is taken as const, so storing the result is up to the caller.
  TRY(progress.validate_against(deployment));
  return progress;
}

Result<> DorvadReconfigurationProgress::validate_against(const DorvadDeployment& d) const {
  if (operation_id.is_nil()) {
    return dorvad_refusal("Dorvad reconfiguration operation ID must not be nil");
  }
  // The plan was computed against one exact plan hash and topology. If either differs now, the
  // pinned target may no longer describe a valid step from where the deployment stands.
  if (source_plan_hash != d.plan_hash || source != d.topology_snapshot()) {
    return dorvad_refusal("Dorvad reconfiguration source no longer matches the deployment");
  }
  // A hash made only of whitespace counts as empty.
  if (trim(target_plan_hash).empty() || target_plan_hash == source_plan_hash) {
    return dorvad_refusal("Dorvad reconfiguration target must use a new non-empty plan hash");
  }
  using enum DorvadReconfigurationPhase;
  switch (kind) {
    case DorvadReconfigurationKind::ScaleUp: {
      if (scale_down)
        return dorvad_refusal("Dorvad scale-up must not contain scale-down checkpoints");
      // `Failed` is the phase of the whole change here: the `using enum` inside this function
      // hides the member phase of the same name brought in at namespace level.
      if (phase != AddingMembers && phase != RaisingReplication && phase != Failed) {
        return dorvad_refusal("Dorvad scale-up has a scale-down phase");
      }
      const auto added = TRY(validate_scale_up_target(d, target));
      // Compares sequences, so a missing, extra or reordered checkpoint is refused. Additions 4
      // and 5 need checkpoints 4 and 5 in that order.
      if (ids_of(added) != ids_of(nodes)) {
        return dorvad_refusal(
            "Dorvad reconfiguration checkpoints must cover every addition in node-ID order");
      }
      return {};
    }
    case DorvadReconfigurationKind::ScaleDown: {
      if (!nodes.empty()) {
        return dorvad_refusal("Dorvad scale-down must not contain member-addition checkpoints");
      }
      // `Failed` is named separately because it is a legal phase that need not have a place in the
      // ranked sequence.
      if (!scale_down_phase_rank(phase) && phase != Failed) {
        return dorvad_refusal("Dorvad scale-down has a scale-up phase");
      }
      const auto retiring = TRY(validate_scale_down_target(d, target));
      if (!scale_down)
        return dorvad_refusal("Dorvad scale-down requires a durable retirement checkpoint");
      // The retiring member is derived afresh from source and target and compared with the stored
      // id, so a checkpoint cannot steer the removal to another node.
      if (scale_down->retiring_node_id != retiring.node_id) {
        return dorvad_refusal("Dorvad scale-down checkpoint does not identify the removed member");
      }
      // The retirement steps refuse nil IDs on entry; this applies the same rule to a stored
      // record. Absent IDs are fine, since those steps may not have happened yet.
      if ((scale_down->teardown_job_id && scale_down->teardown_job_id->is_nil()) ||
          (scale_down->proof && scale_down->proof->audit_id.is_nil())) {
        return dorvad_refusal("Dorvad scale-down checkpoint IDs must not be nil");
      }
      return {};
    }
    case DorvadReconfigurationKind::Unknown:
      break;
  }
  return dorvad_refusal("unsupported Dorvad reconfiguration kind");
}

// Members are taken strictly one after another: the call must name the first one that has not
// converged. With 4 converged and 5 pending, a call for 6 is refused. Calling again with the same
// IDs while provisioning is accepted and renews the times.
Result<> DorvadDeployment::begin_reconfiguration_node(const Uuid& operation_id, uint32_t node_id,
                                                      const Uuid& infra_zone_id,
                                                      const Uuid& provision_job_id, Time now) {
  TRY(must_be_reconfiguring(*this));
  if (infra_zone_id.is_nil() || provision_job_id.is_nil()) {
    return dorvad_refusal("Dorvad reconfiguration zone and job IDs must not be nil");
  }
  auto& progress = *TRY(pinned_for(*this, operation_id));
  const auto first =
      std::ranges::find_if(progress.nodes, [](const auto& c) { return c.phase != Converged; });
  if (first == progress.nodes.end()) {
    return dorvad_refusal("all Dorvad reconfiguration members have converged");
  }
  auto& checkpoint = *first;
  if (checkpoint.node_id != node_id) {
    return dorvad_refusal(fmt::format("Dorvad reconfiguration must advance node {} before node {}",
                                      checkpoint.node_id, node_id));
  }
  if (checkpoint.phase != Pending && checkpoint.phase != Provisioning) {
    return dorvad_refusal(fmt::format("Dorvad reconfiguration node {} cannot begin from {}",
                                      node_id, display_name(checkpoint.phase)));
  }
  const bool neither = !checkpoint.infra_zone_id && !checkpoint.provision_job_id;
  // Either no identity is recorded or both must match. A checkpoint holding just one of the two
  // satisfies neither test, because an empty optional is unequal to a given ID.
  const bool same =
      checkpoint.infra_zone_id == infra_zone_id && checkpoint.provision_job_id == provision_job_id;
  if (!neither && !same) {
    return dorvad_refusal(fmt::format(
        "Dorvad reconfiguration node {} already has different checkpoint identities", node_id));
  }
  checkpoint.infra_zone_id = infra_zone_id;
  checkpoint.provision_job_id = provision_job_id;
  checkpoint.phase = Provisioning;
  // Starting or repeating the step drops an earlier failure message, so the checkpoint describes
  // the current attempt.
  checkpoint.failure.reset();
  checkpoint.updated_at = now;
  touch(*this, progress, now);
  return {};
}

Result<> DorvadDeployment::mark_reconfiguration_node_admitting(const Uuid& operation_id,
                                                               uint32_t node_id, Time now) {
  TRY(must_be_reconfiguring(*this));
  auto& progress = *TRY(pinned_for(*this, operation_id));
  auto* checkpoint = checkpoint_of(progress, node_id);
  if (!checkpoint) return not_part_of(node_id);
  // A repeat succeeds without new timestamps, also when the member has gone on to converge in the
  // meantime.
  if (checkpoint->phase == Admitting || checkpoint->phase == Converged) return {};
  // No order check is needed here, because `begin_reconfiguration_node` lets just the first
  // unconverged member reach `Provisioning`.
  if (checkpoint->phase != Provisioning) {
    return dorvad_refusal(
        fmt::format("Dorvad reconfiguration node {} is not provisioned", node_id));
  }
  if (!checkpoint->infra_zone_id || !checkpoint->provision_job_id) {
    return dorvad_refusal(
        fmt::format("Dorvad reconfiguration node {} has no provision checkpoint", node_id));
  }
  checkpoint->phase = Admitting;
  checkpoint->updated_at = now;
  touch(*this, progress, now);
  return {};
}

Result<> DorvadDeployment::complete_reconfiguration_node(const Uuid& operation_id, uint32_t node_id,
                                                         Time now) {
  TRY(must_be_reconfiguring(*this));
  auto& progress = *TRY(pinned_for(*this, operation_id));
  auto* checkpoint = checkpoint_of(progress, node_id);
  if (!checkpoint) return not_part_of(node_id);
  // The range runs from the first checkpoint up to, but not including, this one, so it covers the
  // earlier members alone and is empty for the first.
  if (std::any_of(progress.nodes.data(), checkpoint,
                  [](const auto& earlier) { return earlier.phase != Converged; })) {
    return dorvad_refusal("Dorvad reconfiguration members must converge in node-ID order");
  }
  const auto target =
      std::ranges::find(progress.target.nodes, node_id, &DorvadNodePlacement::node_id);
  if (target == progress.target.nodes.end()) {
    return dorvad_refusal(fmt::format("target placement for node {} is missing", node_id));
  }
  if (!checkpoint->infra_zone_id) {
    return dorvad_refusal(
        fmt::format("Dorvad reconfiguration node {} has no zone checkpoint", node_id));
  }
  if (!checkpoint->provision_job_id) {
    return dorvad_refusal(
        fmt::format("Dorvad reconfiguration node {} has no job checkpoint", node_id));
  }
  // The new row combines the pinned target placement with the identities from the checkpoint, so
  // the caller supplies nothing but the node id. It is built before the replay test because that
  // test compares against it.
  auto effective = *target;
  effective.infra_zone_id = checkpoint->infra_zone_id;
  effective.provision_job_id = checkpoint->provision_job_id;

  // A replay is confirmed rather than assumed: the member must be in the deployment and equal the
  // row built above, otherwise the call is refused.
  if (checkpoint->phase == Converged) {
    const auto* member = node(node_id);
    if (!member) {
      return dorvad_refusal(fmt::format("converged Dorvad node {} is not effective", node_id));
    }
    if (*member != effective) {
      return dorvad_refusal(
          fmt::format("converged Dorvad node {} does not match its pinned checkpoint", node_id));
    }
    return {};
  }
  if (checkpoint->phase != Admitting) {
    return dorvad_refusal(
        fmt::format("Dorvad reconfiguration node {} has not reached admission", node_id));
  }
  // A member that is listed while its checkpoint has not converged did not come from this step;
  // adding it again would put a duplicate id in `nodes`.
  if (node(node_id)) {
    return dorvad_refusal(
        fmt::format("uncheckpointed Dorvad member {} is already effective", node_id));
  }
  // `checkpoint` stays valid although this may reallocate, since it points into `progress.nodes`
  // and not into the deployment's own list.
  nodes.push_back(std::move(effective));
  // Restores ascending id order after the append.
  std::ranges::stable_sort(nodes, {}, &DorvadNodePlacement::node_id);
  checkpoint->phase = Converged;
  checkpoint->failure.reset();
  checkpoint->updated_at = now;
  // Only the last member to converge can trigger this. Going from factor 3 to 5 moves the change
  // to `RaisingReplication`, while a change that keeps factor 3 stays in `AddingMembers`.
  if (all_converged(progress) && replication != progress.target.replication) {
    progress.phase = DorvadReconfigurationPhase::RaisingReplication;
  }
  touch(*this, progress, now);
  return {};
}

// The trailing underscore keeps the argument apart from the deployment's own `replication`, which
// holds the effective factor until the assignment below.
Result<> DorvadDeployment::complete_reconfiguration_replication(const Uuid& operation_id,
                                                                uint32_t replication_, Time now) {
  TRY(must_be_reconfiguring(*this));
  auto& progress = *TRY(pinned_for(*this, operation_id));
  if (!all_converged(progress)) {
    return dorvad_refusal("replication cannot change before every added member converges");
  }
  // The caller has to name the pinned factor exactly, with no intermediate value, and enough
  // members must be effective: factor 5 needs five rows in `nodes`. Repeating the call after the
  // raise passes, since an equal factor is not lower.
  if (replication_ != progress.target.replication || replication_ < replication ||
      replication_ > nodes.size()) {
    return dorvad_refusal("replication must advance exactly to the pinned target");
  }
  replication = replication_;
  // Sets the phase also for a change that kept its factor and so was still in `AddingMembers`. The
  // deployment stays in its reconfiguring state; this step does not end the change.
  progress.phase = DorvadReconfigurationPhase::RaisingReplication;
  touch(*this, progress, now);
  return {};
}

}  // namespace corvel::store
