// The scale-down: its target check, its progress, and the ten retirement checkpoints, each
// accepted only in its place and again, unchanged, as a replay.
#include <algorithm>

#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {
namespace {

using enum DorvadReconfigurationPhase;
using Update = DorvadScaleDownUpdate;

// Judges one row by itself; uniqueness and address rules need the whole target and are left to
// `validate_scale_down_target`.
bool valid_target_row(const DorvadNodePlacement& node) {
  return node.node_id != 0 && !node.cn_uuid.is_nil() && valid_dorvad_rack(node.rack);
}

std::string_view update_name(const Update& update) {
  return record::tag_of(update);
}

Error out_of_order(const Update& update, DorvadReconfigurationPhase phase) {
  return dorvad_refusal(fmt::format("Dorvad scale-down update {} is out of order in phase {}",
                                    update_name(update), display_name(phase)));
}

/// One case of `advance_scale_down`: it answers, or it records and gives the new phase.
struct Step {
  // These are references into the live deployment, so the `const` call operators below can still
  // change it. An instance must not outlive the `advance_scale_down` call whose locals it refers
  // to.
  DorvadDeployment& deployment;
  DorvadReconfigurationProgress& progress;
  DorvadScaleDownProgress& retirement;
  const Update& update;
  Time now;

  // The ids keep the order of the pinned target, which `validate_scale_down_target` requires to be
  // strictly increasing. The observer check depends on it, because it compares element by element.
  std::vector<uint32_t> survivors() const {
    std::vector<uint32_t> ids;
    for (const auto& node : progress.target.nodes) ids.push_back(node.node_id);
    return ids;
  }
  bool in(DorvadReconfigurationPhase phase) const { return progress.phase == phase; }
  bool retiring_member_remains() const {
    return deployment.node(retirement.retiring_node_id) != nullptr;
  }

  /// Nothing: a replay. A phase: recorded, and the change moves there.
  using Outcome = Result<std::optional<DorvadReconfigurationPhase>>;
  // An empty outcome makes `advance_scale_down` succeed without touching the phase or either
  // timestamp.
  static constexpr std::nullopt_t REPLAY = std::nullopt;

  Outcome operator()(const Update::CapacityAccepted& accepted) const {
    const auto& check = accepted.check;
    // The stored checkpoint is looked at before the phase, so a repeated update still succeeds
    // after the change has moved on, and different contents never overwrite what was accepted.
    if (retirement.capacity) {
      if (*retirement.capacity == check) return REPLAY;
      return dorvad_refusal("Dorvad scale-down already has a different capacity checkpoint");
    }
    if (!in(Preflight)) return out_of_order(update, progress.phase);
    const auto& source = progress.source;
    const bool observer_in_source = std::ranges::any_of(
        source.nodes, [&](const auto& n) { return n.node_id == check.observer_node_id; });
    // The check must be made by a source member, which may be the retiring one, and at the source
    // factor. Required bytes may equal the usable bytes: 900 of 900 passes, 901 of 900 is refused.
    if (check.observer_node_id == 0 || !observer_in_source ||
        check.replication_factor != source.replication ||
        check.required_bytes > check.survivor_usable_bytes) {
      return dorvad_refusal(
          "Dorvad scale-down capacity checkpoint is inconsistent with the pinned source or is "
          "insufficient");
    }
    retirement.capacity = check;
    // With an unchanged factor there is nothing to lower: 3 to 3 goes straight to `Draining`,
    // while 5 to 3 passes through `LoweringReplication`.
    return source.replication == progress.target.replication ? Draining : LoweringReplication;
  }

  Outcome operator()(const Update::ReplicationConverged&) const {
    // Equal factors alone do not prove a replay, since a scale-down that keeps its factor has them
    // equal from preflight on. A phase without a rank gives an empty optional, which compares less
    // than 2 and falls through to the order check.
    if (deployment.replication == progress.target.replication &&
        scale_down_phase_rank(progress.phase) >= 2u) {
      return REPLAY;
    }
    if (!in(LoweringReplication)) return out_of_order(update, progress.phase);
    if (progress.target.replication >= deployment.replication) {
      return dorvad_refusal(
          "Dorvad scale-down replication checkpoint must lower the effective factor");
    }
    deployment.replication = progress.target.replication;
    return Draining;
  }

  Outcome operator()(const Update::DrainConverged& drain) const {
    // The list comes back sorted and without duplicates, so the same observers in another order
    // count as a replay. An incomplete list is refused even when the drain is already recorded.
    const auto observers = TRY(validate_scale_down_observers(drain.observers, survivors()));
    if (observers == retirement.drain_observers) return REPLAY;
    // An empty list stands for "not recorded yet". A validated list cannot be empty, because a
    // planned target has at least three members.
    if (!retirement.drain_observers.empty()) {
      return dorvad_refusal("Dorvad scale-down already has different drain observers");
    }
    if (!in(Draining)) return out_of_order(update, progress.phase);
    retirement.drain_observers = observers;
    return Evacuating;
  }

  Outcome operator()(const Update::EvacuationProven& evacuation) const {
    const auto& proof = evacuation.proof;
    if (retirement.proof) {
      if (*retirement.proof == proof) return REPLAY;
      return dorvad_refusal("Dorvad scale-down already has a different evacuation proof");
    }
    if (!in(Evacuating)) return out_of_order(update, progress.phase);
    const auto ids = survivors();
    // Unlike the capacity check, the proof must come from a member that stays.
    const bool observer_survives = std::ranges::find(ids, proof.observer_node_id) != ids.end();
    const bool clean = proof.replicated_objects_pending == 0 && proof.ec_shard_references == 0 &&
                       proof.underreplicated == 0 && proof.scan_failures == 0 &&
                       proof.transient_failures == 0 && proof.lost_objects == 0;
    // The proof must name the retiring node and the target factor, which is already in force by
    // this phase. Equal start and completion times pass.
    if (proof.audit_id.is_nil() || proof.observer_node_id == 0 || !observer_survives ||
        proof.node_id != retirement.retiring_node_id ||
        proof.replication_factor != progress.target.replication ||
        proof.completed_at < proof.started_at || !clean) {
      return dorvad_refusal(
          "Dorvad scale-down evacuation proof is incomplete or inconsistent with the pinned "
          "target");
    }
    retirement.proof = proof;
    return Fencing;
  }

  Outcome operator()(const Update::WriteFenced&) const {
    if (retirement.writes_fenced) return REPLAY;
    if (!in(Fencing) || !retirement.proof) return out_of_order(update, progress.phase);
    // The phase stays `Fencing`, so this flag is what lets the boundary step pass. Returning the
    // phase rather than `REPLAY` still moves the timestamps.
    retirement.writes_fenced = true;
    return Fencing;
  }

  Outcome operator()(const Update::IrreversibleBoundaryCrossed&) const {
    if (retirement.irreversible_at) return REPLAY;
    if (!in(Fencing) || !retirement.writes_fenced || !retirement.proof) {
      return out_of_order(update, progress.phase);
    }
    // The membership step refuses to erase the node until this time is set. A replay keeps the
    // first recorded time.
    retirement.irreversible_at = now;
    return RemovingMembership;
  }

  Outcome operator()(const Update::MembershipRemoved& removed) const {
    const auto observers = TRY(validate_scale_down_observers(removed.observers, survivors()));
    if (observers == retirement.membership_removed_observers) {
      // A replay is confirmed against the deployment, so a recorded removal does not answer
      // success while the node is still listed.
      if (retiring_member_remains()) {
        return dorvad_refusal(
            "Dorvad scale-down checkpoint says membership was removed but the effective member "
            "remains");
      }
      return REPLAY;
    }
    if (!retirement.membership_removed_observers.empty()) {
      return dorvad_refusal("Dorvad scale-down already has different membership-removal observers");
    }
    if (!in(RemovingMembership) || !retirement.irreversible_at) {
      return out_of_order(update, progress.phase);
    }
    // Absence without recorded observers means the node did not leave through this step, so it is
    // not taken as progress.
    if (!retiring_member_remains()) {
      return dorvad_refusal("retiring Dorvad member is already absent without a checkpoint");
    }
    std::erase_if(deployment.nodes, [&](const DorvadNodePlacement& node) {
      return node.node_id == retirement.retiring_node_id;
    });
    retirement.membership_removed_observers = observers;
    return VerifyingReducedCluster;
  }

  Outcome operator()(const Update::ReducedClusterHealthy&) const {
    if (retirement.reduced_cluster_healthy_at) return REPLAY;
    if (!in(VerifyingReducedCluster)) return out_of_order(update, progress.phase);
    retirement.reduced_cluster_healthy_at = now;
    return RetiringZone;
  }

  Outcome operator()(const Update::ZoneRetirementSubmitted& submitted) const {
    if (submitted.job_id.is_nil()) {
      return dorvad_refusal("Dorvad scale-down teardown job ID must not be nil");
    }
    if (retirement.teardown_job_id) {
      if (*retirement.teardown_job_id == submitted.job_id) return REPLAY;
      return dorvad_refusal("Dorvad scale-down already has a different teardown job");
    }
    if (!in(RetiringZone) || !retirement.reduced_cluster_healthy_at) {
      return out_of_order(update, progress.phase);
    }
    // The phase stays `RetiringZone`; the stored job ID is what `ZoneDestroyed` looks for.
    retirement.teardown_job_id = submitted.job_id;
    return RetiringZone;
  }

  Outcome operator()(const Update::ZoneDestroyed&) const {
    if (retirement.zone_destroyed_at) return REPLAY;
    if (!in(RetiringZone) || !retirement.teardown_job_id) {
      return out_of_order(update, progress.phase);
    }
    retirement.zone_destroyed_at = now;
    return Committing;
  }
};

}  // namespace

// Checks the target by itself, then against the deployment, and returns the one member that
// leaves. It runs when the plan is made and again inside `validate_against`.
Result<DorvadNodePlacement> validate_scale_down_target(const DorvadDeployment& deployment,
                                                       const DorvadTopologySnapshot& target) {
  const auto& nodes = target.nodes;
  const auto r = target.replication;
  if (nodes.size() < 3)
    return dorvad_refusal("Dorvad scale-down target requires at least three members");
  if (r < 3) return dorvad_refusal("Dorvad scale-down target replication must be at least 3");
  if (r % 2 == 0) return dorvad_refusal("Dorvad scale-down target replication must be odd");
  if (r > nodes.size()) {
    return dorvad_refusal("Dorvad scale-down target replication cannot exceed the member count");
  }
  if (r > deployment.replication) {
    return dorvad_refusal("Dorvad scale-down cannot increase the replication factor");
  }
  if (!strictly_increasing_ids(nodes)) {
    return dorvad_refusal("Dorvad target nodes must be sorted by strictly increasing node ID");
  }
  if (std::ranges::any_of(nodes, &DorvadNodePlacement::has_runtime_identity)) {
    return dorvad_refusal("Dorvad scale-down target rows must not contain runtime identities");
  }
  std::set<uint32_t> ids;
  std::set<Uuid> cns;
  std::set<Ipv4Addr> control_ips, peer_ips;
  std::set<std::string> racks;
  for (const auto& node : nodes) {
    // Each `insert` reports false for a value already seen, so one expression both records and
    // tests. Racks are collected separately because members may share one.
    if (!valid_target_row(node) || !ids.insert(node.node_id).second ||
        !cns.insert(node.cn_uuid).second || !control_ips.insert(node.control_ip).second ||
        !peer_ips.insert(node.peer_ip).second) {
      return dorvad_refusal(
          "Dorvad scale-down target nodes require unique non-zero IDs, CNs, valid racks, control "
          "IPs, and peer IPs");
    }
    racks.insert(node.rack);
    if (!deployment.dual_network() && node.control_ip != node.peer_ip) {
      return dorvad_refusal("single-network node control and peer IPs must match");
    }
    if (deployment.dual_network() && node.control_ip == node.peer_ip) {
      return dorvad_refusal("dual-network node control and peer IPs must differ");
    }
  }
  // Four members in racks a, b, c, c give three distinct racks, enough for factor 3; racks a, a,
  // b, b give two and are refused.
  if (racks.size() < r) {
    return dorvad_refusal(
        "Dorvad scale-down target has fewer distinct racks than its replication factor");
  }
  // On a single network each node uses one address in both roles, so the two sets coincide and the
  // test applies to dual networks only.
  if (deployment.dual_network() && control_and_peer_sets_overlap(nodes)) {
    return dorvad_refusal("dual-network control and peer address sets must not overlap");
  }

  const auto diff = DorvadTopologyDiff::between(deployment.topology_snapshot(), r, nodes);
  // The pointer refers into the local `diff`, so the row is copied out before `diff` is destroyed.
  return *TRY(diff.validate_scale_down());
}

// The returned pointer is valid only while this diff lives and its `removed` list is unchanged.
// One member leaves per change: five members to four passes, five to three is refused, and so is a
// plan that only lowers replication.
Result<const DorvadNodePlacement*> DorvadTopologyDiff::validate_scale_down() const {
  if (!added.empty()) return dorvad_refusal("Dorvad scale-down cannot add members");
  if (!changed_node_ids.empty()) {
    return dorvad_refusal(fmt::format(
        "Dorvad scale-down cannot apply an existing-node placement mutation (node IDs: {})",
        bracketed(changed_node_ids)));
  }
  if (removed.size() != 1) {
    return dorvad_refusal("Dorvad scale-down must remove exactly one committed member");
  }
  if (target_replication > source_replication) {
    return dorvad_refusal("Dorvad scale-down cannot increase the replication factor");
  }
  if (target_replication < 3) {
    return dorvad_refusal("Dorvad scale-down target replication must be at least 3");
  }
  if (target_replication % 2 == 0) {
    return dorvad_refusal("Dorvad scale-down target replication must be odd");
  }
  return &removed.front();
}

Result<DorvadReconfigurationProgress> DorvadReconfigurationProgress::plan_scale_down(
    const DorvadDeployment& deployment, const Uuid& operation_id, std::string target_plan_hash,
    DorvadTopologySnapshot target, Time now) {
  if (operation_id.is_nil()) {
    return dorvad_refusal("Dorvad reconfiguration operation ID must not be nil");
  }
  // Needs `target` intact, so it runs before the move into `progress`.
  const auto retiring = TRY(validate_scale_down_target(deployment, target));
  DorvadReconfigurationProgress progress{
      .kind = DorvadReconfigurationKind::ScaleDown,
      .operation_id = operation_id,
      .phase = Preflight,
      .source_plan_hash = deployment.plan_hash,
      .target_plan_hash = std::move(target_plan_hash),
      .source = deployment.topology_snapshot(),
      .target = std::move(target),
      .scale_down = DorvadScaleDownProgress{.retiring_node_id = retiring.node_id},
      .started_at = now,
      .updated_at = now};
  // The target plan hash is checked here and not earlier: a blank one, or one equal to the source
  // hash, is refused.
  TRY(progress.validate_against(deployment));
  return progress;
}

Result<std::vector<uint32_t>> validate_scale_down_observers(std::vector<uint32_t> observers,
                                                            std::span<const uint32_t> survivors) {
  // Survivors 1, 2, 4 accept observers 4, 2, 1, 2, which become 1, 2, 4. A missing or an extra id
  // is refused. `survivors` must already be sorted and free of duplicates.
  std::ranges::sort(observers);
  observers.erase(std::ranges::unique(observers).begin(), observers.end());
  if (std::ranges::equal(observers, survivors)) return observers;
  return dorvad_refusal(
      fmt::format("Dorvad scale-down observers must cover every survivor; expected {}, got {}",
                  bracketed(survivors), bracketed(observers)));
}

Result<> DorvadDeployment::advance_scale_down(const Uuid& operation_id,
                                              DorvadScaleDownUpdate update, Time now) {
  if (state != DorvadDeploymentState::Reconfiguring) {
    return dorvad_refusal("Dorvad deployment is not reconfiguring");
  }
  if (!reconfiguration) return dorvad_refusal("Dorvad deployment has no reconfiguration target");
  auto& progress = *reconfiguration;
  if (progress.operation_id != operation_id) {
    return dorvad_refusal("stale Dorvad reconfiguration operation");
  }
  if (progress.kind != DorvadReconfigurationKind::ScaleDown) {
    return dorvad_refusal("Dorvad reconfiguration is not a scale-down");
  }
  if (!progress.scale_down) {
    return dorvad_refusal("Dorvad scale-down has no durable retirement checkpoint");
  }

  // Every case checks all it needs before its first write.
  const Step step{*this, progress, *progress.scale_down, update, now};
  // A refusal returns here before the phase or the times are written. On success the case has
  // already stored its checkpoint, and the phase follows below.
  const auto moved = TRY(std::visit(step, update.choice));
  if (!moved) return {};
  progress.phase = *moved;
  progress.updated_at = now;
  updated_at = now;
  return {};
}

}  // namespace corvel::store
