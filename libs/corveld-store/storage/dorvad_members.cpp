// The transitions of an object-storage deployment outside its topology change and its rolling
// update: the lifecycle table, a member grown, removed or brought up, the replication and S3
// endpoint settings, the add-before-remove replacement, the unwinding of a growth, and the retry
// of a failed first deployment.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "corvel-crypto/digest.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {
namespace {

using State = DorvadDeploymentState;

// A reason must be assigned after this call, since it clears the old one; unwind_growth relies on
// that order. The move is not tested against may_move, so each caller has to check the current
// state itself.
void enter(DorvadDeployment& d, State state, Time now) {
  d.state = state;
  d.state_reason.reset();
  d.state_changed_at = now;
  d.updated_at = now;
}

// Unknown is ruled out before the equality test, so even Unknown to Unknown is refused. Destroyed
// has no case and falls to the default, which leaves it no move except to itself. The table
// governs transition_state alone: append_node takes Active to Provisioning, a step refused here.
bool may_move(State from, State to) {
  if (from == State::Unknown || to == State::Unknown) return false;
  if (from == to) return true;
  switch (from) {
    case State::Planned:
      return to == State::Provisioning || to == State::Destroyed;
    case State::Provisioning:
      return to == State::Active || to == State::Failed;
    case State::Active:
      return to == State::Reconfiguring || to == State::Replacing || to == State::Updating ||
             to == State::Destroyed;
    case State::Reconfiguring:
      return to == State::Active || to == State::ReconfigurationFailed;
    case State::ReconfigurationFailed:
      return to == State::Reconfiguring || to == State::Destroyed;
    case State::Failed:
      return to == State::Provisioning || to == State::Destroyed;
    case State::Replacing:
      return to == State::Active || to == State::Failed;
    case State::Updating:
      return to == State::Active || to == State::UpdateFailed;
    case State::UpdateFailed:
      return to == State::Updating || to == State::Destroyed;
    default:
      return false;
  }
}

bool any_workflow(const DorvadDeployment& d) {
  return d.replacement || d.update || d.reconfiguration;
}

}  // namespace

// An absent reason clears the stored one. A move to the current state is allowed and still renews
// state_changed_at, so that time does not prove that the state differed before. Workflow
// checkpoints are neither consulted nor cleared.
Result<> DorvadDeployment::transition_state(State to, std::optional<std::string> reason, Time now) {
  if (!may_move(state, to)) {
    return dorvad_refusal(fmt::format("cannot transition dorvad deployment from {} to {}",
                                      record::wire_name(state), record::wire_name(to)));
  }
  state = to;
  state_reason = std::move(reason);
  state_changed_at = now;
  updated_at = now;
  return {};
}

// Adds the member to the effective list at once and moves to Provisioning, before any zone is
// recorded for it. record_node_zone fills in the zone later, and unwind_growth takes the member
// out again if the growth is given up.
Result<> DorvadDeployment::append_node(DorvadNodePlacement member, Time now) {
  if (state != State::Active || any_workflow(*this)) {
    return dorvad_refusal(
        "Dorvad deployment must be Active with no replacement in progress to grow");
  }
  if (node(member.node_id)) {
    return dorvad_refusal("new Dorvad node id is already present with a different placement");
  }
  // One shared value is enough to refuse: a new rack and new addresses do not help if the CN
  // already hosts a member. A control IP is compared with control IPs and a peer IP with peer IPs,
  // not across the two.
  if (std::ranges::any_of(nodes, [&](const DorvadNodePlacement& n) {
        return n.cn_uuid == member.cn_uuid || n.rack == member.rack ||
               n.control_ip == member.control_ip || n.peer_ip == member.peer_ip;
      })) {
    return dorvad_refusal("new Dorvad node must have a distinct CN, rack, control IP, and peer IP");
  }
  nodes.push_back(std::move(member));
  enter(*this, State::Provisioning, now);
  return {};
}

Result<> DorvadDeployment::remove_node(uint32_t node_id, Time now) {
  if (any_workflow(*this)) {
    return dorvad_refusal("cannot remove a Dorvad node while a replacement checkpoint exists");
  }
  // An absent node counts as already removed, so a repeated call succeeds without a new timestamp.
  // The test comes before the last-member test, so an unknown ID is not refused on a one-node
  // deployment.
  if (!node(node_id)) return {};
  if (nodes.size() == 1) return dorvad_refusal("cannot remove the last Dorvad node");
  std::erase_if(nodes, [&](const DorvadNodePlacement& n) { return n.node_id == node_id; });
  updated_at = now;
  return {};
}

Result<> DorvadDeployment::record_node_zone(uint32_t node_id, const Uuid& infra_zone_id,
                                            const Uuid& provision_job_id, Time now) {
  // During a topology change the zone and job IDs of added members are also held in its
  // checkpoints, which retargeting compares with the effective nodes; a write from this path could
  // make the two disagree.
  if (reconfiguration) {
    return dorvad_refusal("bootstrap grow node updates cannot run during Dorvad reconfiguration");
  }
  const auto found = std::ranges::find(nodes, node_id, &DorvadNodePlacement::node_id);
  if (found == nodes.end()) return dorvad_not_found();
  found->infra_zone_id = infra_zone_id;
  found->provision_job_id = provision_job_id;
  updated_at = now;
  return {};
}

// The new factor must lie between the current one and the member count. With three members at
// factor 1, a value of 3 is accepted, while 0 and 4 are refused. Passing the current factor
// succeeds and renews updated_at.
Result<> DorvadDeployment::update_replication(uint32_t to, Time now) {
  if (to < replication) return dorvad_refusal("byte-plane replication cannot be lowered");
  if (to > nodes.size()) {
    return dorvad_refusal("byte-plane replication cannot exceed the member count");
  }
  if (reconfiguration) {
    return dorvad_refusal("bootstrap replication updates cannot run during Dorvad reconfiguration");
  }
  replication = to;
  updated_at = now;
  return {};
}

// Checks without changing anything and hands back the registered cluster's ID. set_s3_endpoint
// repeats none of these conditions, so a caller has to run this check first, on the same record.
Result<Uuid> DorvadDeployment::check_s3_endpoint_change(std::string_view expected_plan_hash) const {
  if (plan_hash != expected_plan_hash) {
    return dorvad_refusal("Dorvad deployment plan changed concurrently");
  }
  if (state != State::Active || any_workflow(*this)) {
    return dorvad_refusal(
        "S3 endpoint changes require an active Dorvad deployment with no replacement in progress");
  }
  if (!storage_cluster_id) {
    return dorvad_refusal("Dorvad deployment has no storage-cluster registration");
  }
  return *storage_cluster_id;
}

// The endpoint, its insecure flag and the plan hash are replaced together, so the hash never
// describes an older endpoint. State and reason are left alone.
void DorvadDeployment::set_s3_endpoint(std::string endpoint, bool allow_insecure,
                                       std::string new_plan_hash, Time now) {
  s3_endpoint = std::move(endpoint);
  allow_insecure_s3_endpoint = allow_insecure;
  plan_hash = std::move(new_plan_hash);
  updated_at = now;
}

Uuid DorvadDeployment::planned_infra_zone_id(uint32_t node_id) const {
  // The node ID is packed most significant byte first, so the result does not depend on the
  // machine's byte order: node 258 becomes the bytes 0, 0, 1, 2. A version 5 UUID is a hash of
  // namespace and name, so the same deployment and node give the same zone ID each time.
  const std::array<char, 4> name{static_cast<char>(node_id >> 24), static_cast<char>(node_id >> 16),
                                 static_cast<char>(node_id >> 8), static_cast<char>(node_id)};
  return crypto::uuid_v5(id, std::string_view(name.data(), name.size()));
}

// Takes back what append_node did when the growth is abandoned. A node that is already gone, or
// one that now has a different zone, yields success with no change, so a repeated or late call
// cannot remove the wrong member.
Result<> DorvadDeployment::unwind_growth(uint32_t node_id, const Uuid& infra_zone_id, Time now) {
  const auto* placement = node(node_id);
  if (!placement) return {};
  // If no zone was recorded yet, the caller's ID is compared with the derived one, so a growth
  // that stopped before record_node_zone ran can still be matched.
  const Uuid zone = placement->infra_zone_id.value_or(planned_infra_zone_id(node_id));
  if (zone != infra_zone_id) return {};
  if (state != State::Provisioning || any_workflow(*this) || nodes.size() <= 1) {
    return dorvad_refusal("cannot unwind Dorvad growth in the current deployment state");
  }
  std::erase_if(nodes, [&](const DorvadNodePlacement& n) { return n.node_id == node_id; });
  enter(*this, State::Active, now);
  // This has to follow enter, which would erase the text.
  state_reason =
      fmt::format("growth of node {} unwound; the pre-growth cluster remains in service", node_id);
  return {};
}

Result<> DorvadDeployment::begin_replacement(DorvadReplacementProgress progress, Time now) {
  if (state != State::Active || any_workflow(*this)) {
    return dorvad_refusal("Dorvad deployment already has an active replacement workflow");
  }
  // The retiring member leaves when the replacement takes its place; any other keeps its id, which
  // two members would then carry.
  if (progress.replacement_node_id != progress.retiring_node_id &&
      node(progress.replacement_node_id)) {
    return dorvad_refusal(fmt::format("Dorvad node {} is already a member of the deployment",
                                      progress.replacement_node_id));
  }
  // The retiring member stays in nodes while the replacement is prepared; complete_replacement
  // makes the swap. An ID may be reused for the member it replaces: node 3 can replace node 3, but
  // not node 2 while 3 is a member.
  replacement = std::move(progress);
  enter(*this, State::Replacing, now);
  return {};
}

Result<> DorvadDeployment::record_replacement_progress(const Uuid& infra_zone_id,
                                                       const Uuid& provision_job_id, bool converged,
                                                       Time now) {
  if (state != State::Replacing) return dorvad_refusal("Dorvad replacement is not in progress");
  if (!replacement) return dorvad_refusal("Dorvad replacement checkpoint is missing");
  replacement->replacement_infra_zone_id = infra_zone_id;
  replacement->replacement_provision_job_id = provision_job_id;
  // The flag is overwritten on each call, so a later report with converged false withdraws an
  // earlier true and blocks complete_replacement again.
  replacement->replacement_converged = converged;
  updated_at = now;
  return {};
}

Result<> DorvadDeployment::complete_replacement(Time now) {
  if (state != State::Replacing) return dorvad_refusal("Dorvad replacement is not in progress");
  if (!replacement) return dorvad_refusal("Dorvad replacement checkpoint is missing");
  const auto& r = *replacement;
  if (!r.replacement_converged || !r.replacement_infra_zone_id || !r.replacement_provision_job_id) {
    return dorvad_refusal("Dorvad replacement has not converged");
  }
  const auto* retiring = node(r.retiring_node_id);
  if (!retiring) return dorvad_refusal("retiring Dorvad node is not part of deployment");
  // The admin port is inherited from the retiring member, as the checkpoint supplies none here.
  // The new entry must be built before the erase, because retiring points into nodes.
  DorvadNodePlacement added{.node_id = r.replacement_node_id,
                            .cn_uuid = r.replacement_cn_uuid,
                            .rack = r.replacement_rack,
                            .control_ip = r.replacement_control_ip,
                            .peer_ip = r.replacement_peer_ip,
                            .admin_port = retiring->admin_port,
                            .infra_zone_id = r.replacement_infra_zone_id,
                            .provision_job_id = r.replacement_provision_job_id};
  std::erase_if(nodes,
                [&](const DorvadNodePlacement& n) { return n.node_id == r.retiring_node_id; });
  nodes.push_back(std::move(added));
  // The new member was appended, so sorting restores ID order, which matters because
  // same_declared_nodes compares by position. Replacing node 2 in 1, 2, 3 with a new node 2 gives
  // 1, 3, 2 before the sort and 1, 2, 3 after it.
  std::ranges::stable_sort(nodes, {}, &DorvadNodePlacement::node_id);
  // r refers into this checkpoint, so the reset must come after its last use.
  replacement.reset();
  enter(*this, State::Active, now);
  return {};
}

Result<> DorvadDeployment::abort_replacement(Time now) {
  if (state != State::Replacing || !replacement) {
    return dorvad_refusal("Dorvad replacement is not in progress");
  }
  // Dropping the checkpoint is enough to go back, since nodes was never altered during the
  // replacement.
  replacement.reset();
  enter(*this, State::Active, now);
  return {};
}

// Gives each node of a failed first deployment a fresh zone ID and returns to Provisioning. Both
// lookups come from the caller, and all checks finish before the first write, so a refusal on the
// last node leaves the earlier ones untouched.
Result<> DorvadDeployment::prepare_retry(
    const std::vector<std::pair<uint32_t, Uuid>>& identities,
    const std::function<std::optional<InfraZoneState>(const Uuid&)>& zone_state,
    const std::function<std::optional<Uuid>(std::string_view)>& alias_holder, Time now) {
  if (state != State::Failed) {
    return dorvad_refusal(
        fmt::format("dorvad deployment {} is {}, not failed", name, record::wire_name(state)));
  }
  if (storage_cluster_id || replacement) {
    return dorvad_refusal(
        "failed initial Dorvad deployment has active cluster or replacement state");
  }
  // A node named twice keeps its later pair.
  std::map<uint32_t, Uuid> by_node;
  for (const auto& [node_id, zone] : identities) by_node.insert_or_assign(node_id, zone);
  // Equal counts alone are not enough: for nodes 1, 2, 3, identities for 1, 2, 4 have the right
  // count but leave node 3 uncovered.
  if (by_node.size() != nodes.size() ||
      !std::ranges::all_of(nodes, [&](const auto& n) { return by_node.contains(n.node_id); })) {
    return dorvad_refusal("retry zone identities must cover every Dorvad node exactly once");
  }
  std::set<Uuid> distinct;
  for (const auto& [node_id, zone] : by_node) distinct.insert(zone);
  if (distinct.size() != by_node.size()) {
    return dorvad_refusal("retry infra-zone identities must be unique");
  }
  for (const auto& placement : nodes) {
    // IDs start at 1 and aliases at 0, so node 1 maps to corvel-dorvad0. A zero ID would wrap
    // around in the unsigned subtraction and produce a huge suffix.
    if (placement.node_id == 0) return dorvad_refusal("Dorvad retry found invalid node id zero");
    const auto alias = fmt::format("corvel-dorvad{}", placement.node_id - 1);
    if (const auto holder = alias_holder(alias)) {
      return dorvad_refusal(fmt::format(
          "prior Dorvad alias {} is still owned by infra zone {}; retry cleanup is incomplete",
          alias, *holder));
    }
    if (placement.infra_zone_id) {
      // A recorded zone must be found and be Destroyed. A missing record is refused too, since it
      // gives no evidence that the zone is gone. A node that never got a zone skips this step.
      const auto prior = zone_state(*placement.infra_zone_id);
      if (!prior) {
        return dorvad_refusal(
            fmt::format("prior Dorvad infra zone {} is missing", *placement.infra_zone_id));
      }
      if (*prior != InfraZoneState::Destroyed) {
        return dorvad_refusal(fmt::format(
            "prior Dorvad infra zone {} is {}, not destroyed; retry cleanup is incomplete",
            *placement.infra_zone_id, record::wire_name(*prior)));
      }
    }
    const Uuid& fresh = by_node.at(placement.node_id);
    // Any known state disqualifies the new ID, even Destroyed, so the node's prior zone ID cannot
    // be handed in again.
    if (zone_state(fresh)) {
      return dorvad_refusal(
          fmt::format("retry infra-zone identity {} is already registered", fresh));
    }
  }
  for (auto& placement : nodes) {
    placement.infra_zone_id = by_node.at(placement.node_id);
    // The old job belongs to the zone just replaced, so the pair must not outlive it.
    placement.provision_job_id.reset();
  }
  enter(*this, State::Provisioning, now);
  return {};
}

}  // namespace corvel::store
