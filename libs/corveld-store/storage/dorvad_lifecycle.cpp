// The four transitions that open and close a topology change, and the retarget of a failed
// scale-up's replication.
#include <algorithm>
#include <map>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {
namespace {

using enum DorvadReconfigurationPhase;
using State = DorvadDeploymentState;
using NodePhase = DorvadReconfigurationNodePhase;

/// Every one of the secrets replaced, then cut to at most 512 bytes on a character boundary.
std::string scrubbed_reason(const DorvadDeploymentSecrets& secrets, std::string reason) {
  // Redaction has to run before the cut: truncating first could leave the front part of a secret
  // at the end of the text, where the search for the whole secret would no longer find it.
  for (const auto* secret : secrets.all()) {
    const auto& text = secret->expose();
    // An empty pattern matches at any position, so without this skip the inner loop would never
    // end: each pass would insert 10 bytes and then move on by 10.
    if (text.empty()) continue;
    // The step of 10 is the length of "[redacted]". Searching resumes behind the placeholder, so a
    // secret that is itself a piece of that word, such as "act", cannot match inside its own
    // replacement and loop.
    for (size_t at = reason.find(text); at != std::string::npos; at = reason.find(text, at + 10)) {
      reason.replace(at, text.size(), "[redacted]");
    }
  }
  if (reason.size() > DORVAD_MOST_REASON_BYTES) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until the first
    // dropped byte starts one. With a three-byte character at offsets 511 to 513, reason[512] is a
    // continuation byte and reason[511] is a lead byte, so 511 bytes are kept.
    size_t end = DORVAD_MOST_REASON_BYTES;
    while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xc0) == 0x80) --end;
    reason.resize(end);
  }
  return reason;
}

// The old reason is dropped here, so a caller that wants to record one must assign state_reason
// after this call, as fail_reconfiguration does.
void enter(DorvadDeployment& d, DorvadDeploymentState state, Time now) {
  d.state = state;
  d.state_reason.reset();
  d.state_changed_at = now;
  d.updated_at = now;
}

}  // namespace

// Pins the requested change in the record and leaves nodes, replication and plan_hash as they are;
// commit_reconfiguration adopts the target hash once the topology matches. The hash is compared
// first, so a request computed against an older plan is refused before anything else is
// considered.
Result<> DorvadDeployment::begin_reconfiguration(std::string_view expected_plan_hash,
                                                 DorvadReconfigurationProgress progress, Time now) {
  if (plan_hash != expected_plan_hash) {
    return dorvad_refusal("Dorvad deployment plan changed concurrently");
  }
  if (reconfiguration) {
    // Repeating an accepted request succeeds without touching the timestamps, which lets a caller
    // retry after losing the answer. The same progress on a failed change is refused here, because
    // that path goes through resume_reconfiguration and needs a new operation ID.
    if (state == State::Reconfiguring && *reconfiguration == progress) return {};
    return dorvad_refusal("Dorvad deployment has a different reconfiguration target in progress");
  }
  if (state != State::Active || replacement || update || !storage_cluster_id) {
    return dorvad_refusal(
        "Dorvad reconfiguration requires an active, registered deployment with no other day-2 "
        "workflow in progress");
  }
  // Validation reads the record as it stands before the change, and a failure returns with nothing
  // modified. It must stay ahead of the move, which empties progress.
  TRY(progress.validate_against(*this));
  reconfiguration = std::move(progress);
  enter(*this, State::Reconfiguring, now);
  return {};
}

// Records a failure against the whole change and, when a node is named, against that node's
// checkpoint. All refusals come before the first write to the record, so a refused call leaves it
// as it was.
Result<> DorvadDeployment::fail_reconfiguration(const Uuid& operation_id,
                                                std::optional<uint32_t> failed_node,
                                                std::string reason, Time now) {
  // A change that has already failed may be failed again; the later call replaces the stored
  // reason and times.
  if (state != State::Reconfiguring && state != State::ReconfigurationFailed) {
    return dorvad_refusal("Dorvad deployment has no active reconfiguration to fail");
  }
  reason = scrubbed_reason(secrets, std::move(reason));
  if (!reconfiguration) return dorvad_refusal("Dorvad deployment has no reconfiguration target");
  auto& progress = *reconfiguration;
  // resume_reconfiguration installs a new operation ID, so a report from an earlier attempt stops
  // here and cannot fail the attempt that replaced it.
  if (progress.operation_id != operation_id) {
    return dorvad_refusal("stale Dorvad reconfiguration operation");
  }
  DorvadReconfigurationNodeProgress* failed = nullptr;
  if (failed_node) {
    const auto found = std::ranges::find(progress.nodes, *failed_node,
                                         &DorvadReconfigurationNodeProgress::node_id);
    if (found == progress.nodes.end()) {
      return dorvad_refusal(
          fmt::format("node {} is not part of the reconfiguration", *failed_node));
    }
    failed = &*found;
  }
  // A converged checkpoint keeps its phase even if the failure names that node, because
  // resume_reconfiguration skips converged members and would otherwise start this one over. The
  // change as a whole still fails.
  if (failed && failed->phase != NodePhase::Converged) {
    failed->phase = NodePhase::Failed;
    failed->failure = reason;
    failed->updated_at = now;
  }
  progress.phase = Failed;
  progress.updated_at = now;
  enter(*this, State::ReconfigurationFailed, now);
  state_reason = std::move(reason);
  return {};
}

// Restarts a failed change towards the same pinned target, working out from the stored checkpoints
// which phase to re-enter. The refusals inside the switch also come before any write in their
// branch.
Result<> DorvadDeployment::resume_reconfiguration(std::string_view target_plan_hash,
                                                  const Uuid& operation_id,
                                                  const std::set<Uuid>& destroyed_zone_ids,
                                                  Time now) {
  if (state != State::ReconfigurationFailed) {
    return dorvad_refusal("only a failed Dorvad reconfiguration can be resumed");
  }
  if (operation_id.is_nil()) {
    return dorvad_refusal("Dorvad reconfiguration operation ID must not be nil");
  }
  if (!reconfiguration) {
    return dorvad_refusal("Dorvad deployment has no failed reconfiguration target");
  }
  auto& progress = *reconfiguration;
  if (progress.target_plan_hash != target_plan_hash) {
    return dorvad_refusal("Dorvad reconfiguration retry target does not match the pinned target");
  }
  // The new ID is what separates attempts: fail_reconfiguration and commit_reconfiguration refuse
  // any other, so reusing the old one would let leftovers of the failed attempt act on this one.
  if (progress.operation_id == operation_id) {
    return dorvad_refusal("Dorvad reconfiguration retry requires a new operation ID");
  }

  DorvadReconfigurationPhase phase = Failed;
  switch (progress.kind) {
    case DorvadReconfigurationKind::ScaleUp: {
      bool unconverged = false;
      for (auto& checkpoint : progress.nodes) {
        if (checkpoint.phase == NodePhase::Converged) continue;
        unconverged = true;
        // The zone and job are forgotten only when the caller lists that zone as destroyed.
        // Otherwise both IDs stay in the checkpoint, so the retry still knows about a zone that
        // may exist.
        if (checkpoint.infra_zone_id && destroyed_zone_ids.contains(*checkpoint.infra_zone_id)) {
          checkpoint.infra_zone_id.reset();
          checkpoint.provision_job_id.reset();
        }
        checkpoint.phase = NodePhase::Pending;
        checkpoint.failure.reset();
        checkpoint.updated_at = now;
      }
      // Replication is raised only once the members are in place. With an effective factor of 3
      // and a target of 5, the retry enters RaisingReplication if each checkpoint had converged,
      // but AddingMembers if even one had not. AddingMembers is also chosen when the factor
      // already equals the target.
      phase = !unconverged && replication != progress.target.replication ? RaisingReplication
                                                                         : AddingMembers;
      break;
    }
    case DorvadReconfigurationKind::ScaleDown: {
      if (!progress.scale_down) {
        return dorvad_refusal("Dorvad scale-down has no durable retirement checkpoint");
      }
      auto& retirement = *progress.scale_down;
      // Before the irreversible point a scale-down starts over: the source replication is restored
      // and the checkpoint is rebuilt with nothing but the retiring node's ID. After it, the retry
      // only moves forward, entering the phase of the first missing proof. With observers recorded
      // but no reduced_cluster_healthy_at, for example, it enters VerifyingReducedCluster.
      if (!retirement.irreversible_at) {
        replication = progress.source.replication;
        retirement = DorvadScaleDownProgress{.retiring_node_id = retirement.retiring_node_id};
        phase = Preflight;
      } else if (retirement.membership_removed_observers.empty()) {
        phase = RemovingMembership;
      } else if (!retirement.reduced_cluster_healthy_at) {
        phase = VerifyingReducedCluster;
      } else if (!retirement.zone_destroyed_at) {
        phase = RetiringZone;
      } else {
        phase = Committing;
      }
      break;
    }
    case DorvadReconfigurationKind::Unknown:
      return dorvad_refusal("unsupported Dorvad reconfiguration kind");
  }
  progress.phase = phase;
  progress.operation_id = operation_id;
  progress.started_at = now;
  progress.updated_at = now;
  enter(*this, State::Reconfiguring, now);
  return {};
}

// Closes the change without applying any topology itself: nodes and replication must already equal
// the target, and this call confirms that, adopts the target's plan hash and drops the checkpoint.
Result<> DorvadDeployment::commit_reconfiguration(const Uuid& operation_id, Time now) {
  if (state != State::Reconfiguring)
    return dorvad_refusal("Dorvad deployment is not reconfiguring");
  if (!reconfiguration) return dorvad_refusal("Dorvad deployment has no reconfiguration target");
  const auto& progress = *reconfiguration;
  if (progress.operation_id != operation_id) {
    return dorvad_refusal("stale Dorvad reconfiguration operation");
  }
  switch (progress.kind) {
    case DorvadReconfigurationKind::ScaleUp:
      if (progress.scale_down) {
        return dorvad_refusal("Dorvad scale-up contains scale-down checkpoints");
      }
      break;
    case DorvadReconfigurationKind::ScaleDown:
      if (!progress.scale_down) {
        return dorvad_refusal("Dorvad scale-down has no durable retirement checkpoint");
      }
      // Both conditions are needed. A recorded zone destruction is not enough while the phase is
      // something other than Committing, the phase resume_reconfiguration picks once each earlier
      // retirement step has been recorded.
      if (!progress.scale_down->zone_destroyed_at || progress.phase != Committing) {
        return dorvad_refusal("Dorvad scale-down cannot commit before retiring zone destruction");
      }
      break;
    case DorvadReconfigurationKind::Unknown:
      return dorvad_refusal("unsupported Dorvad reconfiguration kind");
  }
  // An empty checkpoint list passes this test, so a change that adds no members is not held up by
  // it.
  if (std::ranges::any_of(progress.nodes,
                          [](const auto& c) { return c.phase != NodePhase::Converged; })) {
    return dorvad_refusal("Dorvad reconfiguration has unconverged members");
  }
  const auto& target = progress.target;
  // The node comparison goes by position and ignores zone and job IDs, so the effective list must
  // hold the target's members in the same order.
  const bool reached =
      replication == target.replication && same_declared_nodes(nodes, target.nodes);
  if (!reached) {
    return dorvad_refusal("effective Dorvad topology has not reached the pinned target");
  }
  // progress refers into reconfiguration, so the hash has to be copied out before the reset
  // destroys it.
  plan_hash = progress.target_plan_hash;
  reconfiguration.reset();
  enter(*this, State::Active, now);
  return {};
}

// Replaces the pinned target of a failed scale-up with one that differs only in replication, then
// restarts at the raising step. The long run of checks shows that the members have already been
// added as planned; none of them writes, so a refusal leaves the failed change available to
// resume_reconfiguration.
Result<> DorvadDeployment::retarget_failed_reconfiguration_replication(
    std::string_view failed_target_plan_hash, std::string corrected_plan_hash,
    DorvadTopologySnapshot corrected_target, const Uuid& operation_id, Time now) {
  if (state != State::ReconfigurationFailed) {
    return dorvad_refusal("only a failed Dorvad reconfiguration can be retargeted");
  }
  if (operation_id.is_nil()) {
    return dorvad_refusal("Dorvad reconfiguration operation ID must not be nil");
  }
  if (trim(corrected_plan_hash).empty() || corrected_plan_hash == plan_hash) {
    return dorvad_refusal("corrected Dorvad target must use a new non-empty plan hash");
  }
  // With five members and an effective factor of 3, a corrected factor of 5 passes, 4 is refused
  // as even, 7 exceeds the member count, and 3 is refused below because it raises nothing.
  const auto r = corrected_target.replication;
  if (r < 3 || r % 2 == 0 || r > corrected_target.nodes.size()) {
    return dorvad_refusal(
        "corrected Dorvad replication must be odd, at least 3, and no greater than the member "
        "count");
  }
  if (r <= replication) {
    return dorvad_refusal("corrected Dorvad replication must increase the effective factor");
  }
  // The target describes declared placement only; zone and job IDs belong to the effective nodes
  // and the checkpoints, which are compared further down.
  if (std::ranges::any_of(corrected_target.nodes, &DorvadNodePlacement::has_runtime_identity)) {
    return dorvad_refusal("corrected Dorvad target must not contain runtime node identities");
  }
  if (!reconfiguration) {
    return dorvad_refusal("Dorvad deployment has no failed reconfiguration target");
  }
  auto& progress = *reconfiguration;
  if (progress.kind != DorvadReconfigurationKind::ScaleUp || progress.phase != Failed) {
    return dorvad_refusal("only a failed Dorvad scale-up can correct replication");
  }
  if (progress.target_plan_hash != failed_target_plan_hash) {
    return dorvad_refusal("Dorvad reconfiguration correction does not match the pinned target");
  }
  if (corrected_plan_hash == progress.target_plan_hash) {
    return dorvad_refusal("Dorvad reconfiguration correction requires a different target");
  }
  if (operation_id == progress.operation_id) {
    return dorvad_refusal("Dorvad reconfiguration correction requires a new operation ID");
  }
  // The source snapshot must still describe the effective plan and factor. If either has moved
  // since the change began, the checkpoints no longer show what this correction would build on.
  if (progress.source_plan_hash != plan_hash || progress.source.replication != replication) {
    return dorvad_refusal("effective Dorvad replication no longer matches the failed source");
  }

  std::map<uint32_t, const DorvadNodePlacement*> source, target;
  for (const auto& node : progress.source.nodes) source.emplace(node.node_id, &node);
  for (const auto& node : progress.target.nodes) target.emplace(node.node_id, &node);
  // Map sizes expose duplicates, since emplace keeps one entry per node ID: source IDs 1, 2, 2
  // give two entries for three nodes. Each source member must then appear in the target with an
  // unchanged declared placement, so the target can only add members.
  const bool sound =
      source.size() == progress.source.nodes.size() &&
      target.size() == progress.target.nodes.size() &&
      std::ranges::all_of(source, [&](const auto& entry) {
        const auto found = target.find(entry.first);
        return found != target.end() && entry.second->same_declared_placement(*found->second);
      });
  if (!sound) return dorvad_refusal("failed Dorvad target has invalid source-to-target membership");

  std::vector<uint32_t> additions, checkpoints;
  for (const auto& node : progress.target.nodes) {
    if (!source.contains(node.node_id)) additions.push_back(node.node_id);
  }
  for (const auto& checkpoint : progress.nodes) checkpoints.push_back(checkpoint.node_id);
  // Vector equality checks content and order together. Growing from 1, 2, 3 to 1, 2, 3, 4, 5
  // requires checkpoints for exactly 4 and then 5; a missing, extra or swapped one is refused.
  if (additions != checkpoints) {
    return dorvad_refusal(
        "Dorvad checkpoints must cover every source-to-target addition in node-ID order");
  }
  for (const auto& checkpoint : progress.nodes) {
    if (checkpoint.phase != NodePhase::Converged || !checkpoint.infra_zone_id ||
        !checkpoint.provision_job_id) {
      return dorvad_refusal(
          "Dorvad replication can be corrected only after every added member converges with "
          "complete checkpoints");
    }
    const auto* member = node(checkpoint.node_id);
    if (!member) {
      return dorvad_refusal(
          fmt::format("converged Dorvad checkpoint {} is not effective", checkpoint.node_id));
    }
    if (member->infra_zone_id != checkpoint.infra_zone_id ||
        member->provision_job_id != checkpoint.provision_job_id || !member->infra_zone_id ||
        !member->provision_job_id) {
      return dorvad_refusal(fmt::format(
          "effective Dorvad node {} does not match its converged checkpoint", checkpoint.node_id));
    }
  }
  if (!same_declared_nodes(corrected_target.nodes, progress.target.nodes)) {
    return dorvad_refusal("corrected Dorvad target may change only replication");
  }
  // Taken with the previous check, this makes the effective, failed-target and corrected node
  // lists agree, so replication is all that is left to change.
  if (!same_declared_nodes(nodes, corrected_target.nodes)) {
    return dorvad_refusal("effective Dorvad membership has not converged to the failed target");
  }

  // The source snapshot and the converged node checkpoints are kept, because
  // commit_reconfiguration still tests the latter. The new operation ID shuts out reports from the
  // failed attempt.
  progress.operation_id = operation_id;
  progress.target_plan_hash = std::move(corrected_plan_hash);
  progress.target = std::move(corrected_target);
  progress.phase = RaisingReplication;
  progress.started_at = now;
  progress.updated_at = now;
  enter(*this, State::Reconfiguring, now);
  return {};
}

}  // namespace corvel::store
