/*
 * Drives Dorvad topology changes through three kinds of call: diffing a requested plan against a
 * deployment, validating a target snapshot, and running a pinned reconfiguration from begin to
 * commit. The expected refusal texts are compared in full, so rewording a message or reordering
 * two validations shows up here. Both full runs mutate one deployment record step by step, so each
 * block relies on the phase and checkpoints left by the one before it. Scale-up adds members in ID
 * order and raises replication last, while scale-down lowers replication first and removes the
 * member afterwards.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "corveld-store/storage/tests/dorvad_fixture.hpp"

namespace corvel::store {
namespace {

using namespace testing;
using Phase = DorvadReconfigurationPhase;
using NodePhase = DorvadReconfigurationNodePhase;
using State = DorvadDeploymentState;

// OP is the operation pinned by the plans below, and OP2 stands for a different operation whose
// calls must be turned away as stale.
const Uuid OP = id(50);
const Uuid OP2 = id(51);

// Keeps the IDs in the order given and checks nothing, so tests can build targets that are
// unsorted, too small or at odds with their replication.
DorvadTopologySnapshot snapshot(uint32_t replication, std::initializer_list<uint32_t> ids) {
  DorvadTopologySnapshot target{.replication = replication};
  for (const auto n : ids) target.nodes.push_back(member(n));
  return target;
}

// Replication is not derived from the number of IDs, so a plan that should also raise it has to
// pass the new value explicitly.
NewDorvadDeployment plan_with(std::initializer_list<uint32_t> ids, uint32_t replication = 3) {
  auto plan = request(replication, 0);
  for (const auto n : ids) plan.nodes.push_back(member(n));
  return plan;
}

TEST(DorvadTopology, DiffOfARequestedPlan) {
  const auto d = active();
  auto diff = d.diff_requested_topology(plan_with({1, 2, 3})).take();
  EXPECT_TRUE(diff.added.empty() && diff.removed.empty() && diff.changed_node_ids.empty());

  // Against members 1 to 3, the plan adds 4 and 5 in ID order, so index 1 holds node 5.
  diff = d.diff_requested_topology(plan_with({1, 2, 3, 4, 5}, 5)).take();
  ASSERT_EQ(diff.added.size(), 2u);
  EXPECT_EQ(diff.added[1].node_id, 5u);
  EXPECT_EQ(diff.target_replication, 5u);
  EXPECT_EQ(refusal(diff.validate_scale_up()), "<accepted>");

  // Node 2 changes rack and node 3 changes cn_uuid. The diff itself still succeeds and reports
  // both IDs; the refusal comes when it is validated as a scale-up.
  auto moved = plan_with({1, 2, 3});
  moved.nodes[1].rack = "R2";
  moved.nodes[2].cn_uuid = id(190);
  diff = d.diff_requested_topology(moved).take();
  EXPECT_EQ(diff.changed_node_ids, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(refusal(diff.validate_scale_up()),
            "Dorvad scale-up cannot apply an existing-node placement mutation (node IDs: [2, 3])");

  // These plans are refused by the diff itself, before any scale-up or scale-down validation. In
  // the second case node 4 is accepted as the next ID, which moves the expected ID to 5, and 6
  // then fails.
  const struct {
    NewDorvadDeployment plan;
    std::string verdict;
  } cases[] = {
      {plan_with({1, 2, 3, 5}), "new Dorvad node IDs must be contiguous from 4; found 5"},
      {plan_with({1, 2, 3, 4, 6}, 5), "new Dorvad node IDs must be contiguous from 5; found 6"},
      {[] {
         auto p = plan_with({1, 2, 3});
         p.image_uuid = id(2);
         return p;
       }(),
       "Dorvad topology changes may only add or remove nodes and change replication; image, "
       "network, region, FDB policy, and deployment identity are immutable"},
      {[] {
         auto p = plan_with({1, 2, 3});
         p.region = "eu-1";
         return p;
       }(),
       "Dorvad topology changes may only add or remove nodes and change replication; image, "
       "network, region, FDB policy, and deployment identity are immutable"},
      {[] {
         auto p = plan_with({1, 2, 3});
         p.s3_endpoint = "https://other.example";
         return p;
       }(),
       "the S3 endpoint cannot change in the same plan as Dorvad topology"},
      {[] {
         // This plan breaks two rules at once, the endpoint change and a runtime zone ID. The
         // expected text is the zone one, which fixes that check as the earlier of the two.
         auto p = plan_with({1, 2, 3});
         p.s3_endpoint = "https://other.example";
         p.nodes[0].infra_zone_id = id(5);
         return p;
       }(),
       "requested Dorvad nodes must not supply runtime zone or provisioning state"},
      {plan_with({1, 2}),
       "supported deployment shapes: at least three nodes with replication >= 3 "
       "and no greater than the member count, or one node with replication = 1 "
       "(the below-policy genesis bootstrap, explicit opt-in)"},
  };
  for (const auto& [plan, verdict] : cases) {
    EXPECT_EQ(refusal(d.diff_requested_topology(plan)), verdict);
  }

  // New IDs continue from the highest existing ID and do not fill holes: with members 1, 2 and 5
  // the next ID is 6, so asking for the unused 3 is refused.
  auto gaps = active();
  gaps.nodes = {provisioned(1), provisioned(2), provisioned(5)};
  EXPECT_EQ(refusal(gaps.diff_requested_topology(plan_with({1, 2, 3, 5}))),
            "new Dorvad node IDs must be contiguous from 6; found 3");

  // Going from four members to three is a valid diff. The direction is judged afterwards: the
  // scale-up validation refuses it, while the scale-down validation yields the node to retire,
  // here 4.
  diff = active(3, 4).diff_requested_topology(plan_with({1, 2, 3})).take();
  ASSERT_EQ(diff.removed.size(), 1u);
  EXPECT_EQ(refusal(diff.validate_scale_up()),
            "scale-down is not implemented; drain, repair, and decommission support is required "
            "before this target can be applied");
  EXPECT_EQ((*diff.validate_scale_down())->node_id, 4u);
}

TEST(DorvadTopology, ScaleUpTargets) {
  const auto d = active();
  const auto verdict = [&](const DorvadTopologySnapshot& target) {
    return refusal(validate_scale_up_target(d, target));
  };
  // Replication 5 cannot be met by four members.
  EXPECT_EQ(verdict(snapshot(5, {1, 2, 3, 4})),
            "Dorvad reconfiguration target requires at least three members and replication "
            "between 3 and the member count");
  // Replication 4 fits four members and so passes the range check, but is refused for being even.
  EXPECT_EQ(verdict(snapshot(4, {1, 2, 3, 4})),
            "Dorvad reconfiguration target replication must be odd");
  // Six members at replication 3 form a valid target by themselves; it is the source replication
  // of 5 that makes this a decrease.
  EXPECT_EQ(refusal(validate_scale_up_target(active(5, 5), snapshot(3, {1, 2, 3, 4, 5, 6}))),
            "Dorvad scale-up cannot decrease the replication factor");
  auto moved = snapshot(3, {1, 2, 3, 4});
  moved.nodes[1].cn_uuid = id(190);
  EXPECT_EQ(verdict(moved), "existing Dorvad node 2 cannot change placement during scale-up");
  // Node 4 is new, but node 3 is missing, so adding a member does not excuse dropping another.
  EXPECT_EQ(verdict(snapshot(3, {1, 2, 4})),
            "scale-down is not implemented; source members cannot be removed from a scale-up "
            "target");
  EXPECT_EQ(verdict(snapshot(3, {1, 2, 3})), "Dorvad scale-up target must add at least one node");
  auto runtime = snapshot(3, {1, 2, 3, 4});
  runtime.nodes[3].infra_zone_id = id(7);
  EXPECT_EQ(verdict(runtime),
            "Dorvad target nodes must not contain runtime zone or job identities");
  // Node 4 is placed in a rack that an existing member already occupies. A scale-up target needs
  // distinct racks throughout, which is stricter than the scale-down rule tested further down.
  auto shared_rack = snapshot(3, {1, 2, 3, 4});
  shared_rack.nodes[3].rack = "r1";
  EXPECT_EQ(
      verdict(shared_rack),
      "Dorvad target nodes require unique non-zero IDs, CNs, racks, control IPs, and peer IPs");

  // The one-member target is invalid too, yet the nil operation ID is what gets reported, so that
  // check runs before the target is examined.
  EXPECT_EQ(
      refusal(DorvadReconfigurationProgress::plan_scale_up(d, Uuid{}, "h", snapshot(3, {1}), T0)),
      "Dorvad reconfiguration operation ID must not be nil");
  // A hash of only spaces counts as empty, and "hash-1" is the hash the deployment already
  // carries, so neither identifies a new plan.
  for (const auto* hash : {"  ", "hash-1"}) {
    EXPECT_EQ(refusal(DorvadReconfigurationProgress::plan_scale_up(d, OP, hash,
                                                                   snapshot(3, {1, 2, 3, 4}), T0)),
              "Dorvad reconfiguration target must use a new non-empty plan hash");
  }

  // One checkpoint is created per added member, so nodes 4 and 5 give two entries. A fresh entry
  // holds just its node ID and the planning time, with the other fields at their defaults.
  auto progress = DorvadReconfigurationProgress::plan_scale_up(d, OP, "hash-2",
                                                               snapshot(3, {1, 2, 3, 4, 5}), at(1))
                      .take();
  ASSERT_EQ(progress.nodes.size(), 2u);
  EXPECT_EQ(progress.nodes[0],
            (DorvadReconfigurationNodeProgress{.node_id = 4, .updated_at = at(1)}));
  EXPECT_EQ(progress.phase, Phase::AddingMembers);
  EXPECT_EQ(progress.started_at, at(1));

  // Swapping two members leaves the same set, but the comparison with the pinned source is
  // sensitive to order and treats it as a mismatch.
  auto reordered = d;
  std::swap(reordered.nodes[0], reordered.nodes[1]);
  EXPECT_EQ(refusal(progress.validate_against(reordered)),
            "Dorvad reconfiguration source no longer matches the deployment");
  auto short_checkpoints = progress;
  short_checkpoints.nodes.pop_back();
  EXPECT_EQ(refusal(short_checkpoints.validate_against(d)),
            "Dorvad reconfiguration checkpoints must cover every addition in node-ID order");
  auto unknown = progress;
  unknown.kind = DorvadReconfigurationKind::Unknown;
  EXPECT_EQ(refusal(unknown.validate_against(d)), "unsupported Dorvad reconfiguration kind");
}

// A whole scale-up, from pinning to commit, with every step replayed once and every refusal
// leaving the record as it was.
TEST(DorvadTopology, ScaleUpRunsFromBeginToCommit) {
  // The plan adds nodes 4 and 5 and raises replication from 3 to 5, so the run passes through both
  // the member phase and the replication phase.
  auto d = active();
  auto progress = DorvadReconfigurationProgress::plan_scale_up(d, OP, "hash-2",
                                                               snapshot(5, {1, 2, 3, 4, 5}), at(1))
                      .take();
  // The first argument is the plan hash the caller believes is current; a mismatch means another
  // change got in first.
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration("stale", progress, at(2)); },
      "Dorvad deployment plan changed concurrently");
  auto unregistered = d;
  unregistered.storage_cluster_id.reset();
  expect_refused(
      unregistered, [&](auto& x) { return x.begin_reconfiguration("hash-1", progress, at(2)); },
      "Dorvad reconfiguration requires an active, registered deployment with no other "
      "day-2 workflow in progress");

  ASSERT_TRUE(d.begin_reconfiguration("hash-1", progress, at(2)));
  EXPECT_EQ(d.state, State::Reconfiguring);
  EXPECT_EQ(d.state_changed_at, at(2));
  // Repeating begin with an identical progress record is accepted even at a later time, which lets
  // a caller retry after losing the reply.
  expect_replayed(d, [&](auto& x) { return x.begin_reconfiguration("hash-1", progress, at(3)); });
  // The target is the same and updated_at differs by one microsecond, yet it is refused: a replay
  // is recognised by the whole progress record, not by its operation ID or hash.
  auto other = progress;
  other.updated_at = at(1) + std::chrono::microseconds(1);
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration("hash-1", other, at(3)); },
      "Dorvad deployment has a different reconfiguration target in progress");

  const auto z4 = id(204), j4 = id(304), z5 = id(205), j5 = id(305);
  // Members advance strictly in ID order, so node 5 has to wait until node 4 has converged.
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration_node(OP, 5, z5, j5, at(3)); },
      "Dorvad reconfiguration must advance node 4 before node 5");
  // OP2 is also the wrong operation here, but the nil zone ID is reported, so the identity
  // arguments are checked before the operation. The next call has valid IDs and reaches the
  // stale-operation refusal.
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration_node(OP2, 4, Uuid{}, j4, at(3)); },
      "Dorvad reconfiguration zone and job IDs must not be nil");
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration_node(OP2, 4, z4, j4, at(3)); },
      "stale Dorvad reconfiguration operation");
  expect_refused(
      d, [&](auto& x) { return x.mark_reconfiguration_node_admitting(OP, 4, at(3)); },
      "Dorvad reconfiguration node 4 is not provisioned");

  ASSERT_TRUE(d.begin_reconfiguration_node(OP, 4, z4, j4, at(3)));
  // Repeating this step with the same zone and job succeeds but is not a pure no-op: the
  // checkpoint's updated_at moves on to at(4).
  ASSERT_TRUE(d.begin_reconfiguration_node(OP, 4, z4, j4, at(4)));
  EXPECT_EQ(d.reconfiguration->nodes[0].updated_at, at(4));
  // Once node 4 is tied to z4 and j4, another zone is refused, so a retry cannot silently switch
  // the node to different resources.
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration_node(OP, 4, z5, j4, at(5)); },
      "Dorvad reconfiguration node 4 already has different checkpoint identities");
  expect_refused(
      d, [&](auto& x) { return x.complete_reconfiguration_node(OP, 4, at(5)); },
      "Dorvad reconfiguration node 4 has not reached admission");
  expect_refused(
      d, [&](auto& x) { return x.mark_reconfiguration_node_admitting(OP, 9, at(5)); },
      "node 9 is not part of the reconfiguration");

  ASSERT_TRUE(d.mark_reconfiguration_node_admitting(OP, 4, at(5)));
  expect_replayed(d, [&](auto& x) { return x.mark_reconfiguration_node_admitting(OP, 4, at(6)); });
  // Even with matching identities, a node that has reached admission cannot go back to the begin
  // step.
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration_node(OP, 4, z4, j4, at(6)); },
      "Dorvad reconfiguration node 4 cannot begin from Admitting");
  expect_refused(
      d, [&](auto& x) { return x.complete_reconfiguration_node(OP, 5, at(6)); },
      "Dorvad reconfiguration members must converge in node-ID order");

  // Completion is what makes the node an effective member: it joins d.nodes carrying the zone and
  // job recorded in its checkpoint.
  ASSERT_TRUE(d.complete_reconfiguration_node(OP, 4, at(6)));
  ASSERT_EQ(d.nodes.size(), 4u);
  EXPECT_EQ(d.nodes[3].infra_zone_id, z4);
  EXPECT_EQ(d.nodes[3].provision_job_id, j4);
  expect_replayed(d, [&](auto& x) { return x.complete_reconfiguration_node(OP, 4, at(7)); });
  // The earlier admitting step can still be replayed after node 4 has converged, so a late retry
  // does not fail or move the node backwards.
  expect_replayed(d, [&](auto& x) { return x.mark_reconfiguration_node_admitting(OP, 4, at(7)); });
  // Node 5 is still outstanding, so the value 5 is refused although it is the pinned target.
  expect_refused(
      d, [&](auto& x) { return x.complete_reconfiguration_replication(OP, 5, at(7)); },
      "replication cannot change before every added member converges");
  // A replay also compares the effective member with its checkpoint. Changing node 4's rack behind
  // the workflow's back turns an otherwise accepted repeat into a refusal.
  auto altered = d;
  altered.nodes[3].rack = "elsewhere";
  expect_refused(
      altered, [&](auto& x) { return x.complete_reconfiguration_node(OP, 4, at(7)); },
      "converged Dorvad node 4 does not match its pinned checkpoint");

  ASSERT_TRUE(d.begin_reconfiguration_node(OP, 5, z5, j5, at(8)));
  ASSERT_TRUE(d.begin_reconfiguration_node(OP, 5, z5, j5, at(8)));
  ASSERT_TRUE(d.mark_reconfiguration_node_admitting(OP, 5, at(8)));
  expect_replayed(d, [&](auto& x) { return x.mark_reconfiguration_node_admitting(OP, 5, at(9)); });
  ASSERT_TRUE(d.complete_reconfiguration_node(OP, 5, at(9)));
  expect_replayed(d, [&](auto& x) { return x.complete_reconfiguration_node(OP, 5, at(10)); });
  // Converging the last added member advances the phase by itself; no separate call is needed.
  EXPECT_EQ(d.reconfiguration->phase, Phase::RaisingReplication);
  EXPECT_TRUE(std::ranges::is_sorted(d.nodes, {}, &DorvadNodePlacement::node_id));
  expect_refused(
      d, [&](auto& x) { return x.begin_reconfiguration_node(OP, 5, z5, j5, at(9)); },
      "all Dorvad reconfiguration members have converged");
  // The members match the target by now, but replication is still 3, so commit has to wait for the
  // next step.
  expect_refused(
      d, [&](auto& x) { return x.commit_reconfiguration(OP, at(9)); },
      "effective Dorvad topology has not reached the pinned target");
  // Replication goes from 3 to 5 in one move. Staying at 3, stopping at 4 and overshooting to 7
  // are all refused.
  for (const uint32_t wrong : {3u, 4u, 7u}) {
    expect_refused(
        d, [&](auto& x) { return x.complete_reconfiguration_replication(OP, wrong, at(9)); },
        "replication must advance exactly to the pinned target");
  }

  ASSERT_TRUE(d.complete_reconfiguration_replication(OP, 5, at(10)));
  ASSERT_TRUE(d.complete_reconfiguration_replication(OP, 5, at(11)));
  EXPECT_EQ(d.replication, 5u);
  expect_refused(
      d, [&](auto& x) { return x.commit_reconfiguration(OP2, at(12)); },
      "stale Dorvad reconfiguration operation");
  // Commit returns the deployment to Active, adopts the pinned plan hash and clears the
  // reconfiguration record.
  ASSERT_TRUE(d.commit_reconfiguration(OP, at(12)));
  EXPECT_EQ(d.state, State::Active);
  EXPECT_EQ(d.plan_hash, "hash-2");
  EXPECT_FALSE(d.reconfiguration);
  EXPECT_EQ(d.updated_at, at(12));
  // Commit cannot be replayed like the earlier steps, because the record that would recognise the
  // repeat is gone. A caller retrying it must expect this refusal.
  expect_refused(
      d, [&](auto& x) { return x.commit_reconfiguration(OP, at(13)); },
      "Dorvad deployment is not reconfiguring");
}

// Usable and required bytes are equal on purpose: an exact fit is accepted, and the test raises
// the requirement to 1001 to get one byte too many. The observation time is fixed so that repeated
// calls build equal checkpoints.
DorvadScaleDownCapacityCheck capacity(uint32_t observer, uint32_t replication) {
  return {.observed_at = at(3),
          .observer_node_id = observer,
          .membership_version = 7,
          .replication_factor = replication,
          .survivor_usable_bytes = 1000,
          .required_bytes = 1000};
}

// Describes a proof about retiring node 5 at the lowered replication of 3. Fields not set here
// keep their defaults, and the test makes a proof unacceptable by setting transient_failures to 1.
DorvadScaleDownProofCheckpoint proof(uint32_t observer) {
  return {.audit_id = id(60),
          .observer_node_id = observer,
          .node_id = 5,
          .replication_factor = 3,
          .started_at = at(4),
          .completed_at = at(4)};
}

// A whole scale-down of five members at replication 5 to four at 3, every checkpoint replayed.
TEST(DorvadTopology, ScaleDownRunsFromBeginToCommit) {
  using U = DorvadScaleDownUpdate;
  auto d = active(5, 5);
  auto progress = DorvadReconfigurationProgress::plan_scale_down(d, OP, "hash-2",
                                                                 snapshot(3, {1, 2, 3, 4}), at(1))
                      .take();
  EXPECT_EQ(progress.scale_down->retiring_node_id, 5u);
  ASSERT_TRUE(d.begin_reconfiguration("hash-1", progress, at(2)));

  // Returns a callable for the refusal and replay helpers to apply to a deployment. It captures
  // the update and time by value because both parameters are gone by the time it runs.
  auto advance = [&](U update, int when) {
    return
        [update, when](DorvadDeployment& x) { return x.advance_scale_down(OP, update, at(when)); };
  };
  // Applies the step to d itself, so each accept moves the run forward for the blocks after it.
  // ASSERT_TRUE needs an enclosing function that returns void, which this lambda satisfies.
  auto accept = [&](U update, int when) {
    ASSERT_TRUE(d.advance_scale_down(OP, update, at(when)));
  };

  expect_refused(
      d, advance(U::ReplicationConverged{}, 3),
      "Dorvad scale-down update replication_converged is out of order in phase Preflight");
  auto short_capacity = capacity(1, 5);
  short_capacity.required_bytes = 1001;
  expect_refused(d, advance(U::CapacityAccepted{short_capacity}, 3),
                 "Dorvad scale-down capacity checkpoint is inconsistent with the pinned source or "
                 "is insufficient");
  expect_refused(
      d,
      [&](auto& x) {
        return x.advance_scale_down(OP2, U::CapacityAccepted{capacity(5, 5)}, at(3));
      },
      "stale Dorvad reconfiguration operation");

  // Node 5 is the one being retired, yet it may observe capacity, since it is still a full member
  // at this stage. The replication factor has to be the source's 5, not the target's 3.
  accept(U::CapacityAccepted{capacity(5, 5)}, 3);
  EXPECT_EQ(d.reconfiguration->phase, Phase::LoweringReplication);
  expect_replayed(d, advance(U::CapacityAccepted{capacity(5, 5)}, 4));
  // A replay must carry the same checkpoint contents; one changed byte count makes it a
  // conflicting record.
  auto changed = capacity(5, 5);
  changed.retiring_live_bytes = 1;
  expect_refused(d, advance(U::CapacityAccepted{changed}, 4),
                 "Dorvad scale-down already has a different capacity checkpoint");
  expect_refused(d, advance(U::DrainConverged{{1, 2, 3, 4}}, 4),
                 "Dorvad scale-down update drain_converged is out of order in phase "
                 "LoweringReplication");

  // Replication drops to 3 while five members remain. Doing this before the removal keeps
  // replication within the member count, since four members could not satisfy 5.
  accept(U::ReplicationConverged{}, 4);
  EXPECT_EQ(d.replication, 3u);
  EXPECT_EQ(d.reconfiguration->phase, Phase::Draining);
  expect_replayed(d, advance(U::ReplicationConverged{}, 5));

  // The observer list is sorted and stripped of duplicates before the check, so {4, 1, 2, 1}
  // becomes [1, 2, 4], four entries that still miss survivor 3.
  expect_refused(d, advance(U::DrainConverged{{4, 1, 2, 1}}, 5),
                 "Dorvad scale-down observers must cover every survivor; expected [1, 2, 3, 4], "
                 "got [1, 2, 4]");
  // Order and repetition do not matter once every survivor is present. The normalised list is
  // stored, which is why the sorted form counts as a replay.
  accept(U::DrainConverged{{4, 3, 1, 2, 1}}, 5);
  EXPECT_EQ(d.reconfiguration->scale_down->drain_observers, (std::vector<uint32_t>{1, 2, 3, 4}));
  expect_replayed(d, advance(U::DrainConverged{{1, 2, 3, 4}}, 6));

  auto dirty = proof(1);
  dirty.transient_failures = 1;
  expect_refused(d, advance(U::EvacuationProven{dirty}, 6),
                 "Dorvad scale-down evacuation proof is incomplete or inconsistent with the "
                 "pinned target");
  // The retiring node cannot vouch for its own evacuation, unlike the capacity check above, where
  // it was accepted as observer.
  expect_refused(d, advance(U::EvacuationProven{proof(5)}, 6),
                 "Dorvad scale-down evacuation proof is incomplete or inconsistent with the "
                 "pinned target");
  accept(U::EvacuationProven{proof(1)}, 6);
  expect_replayed(d, advance(U::EvacuationProven{proof(1)}, 7));
  // The accepted proof has already moved the phase to Fencing, but the boundary still needs the
  // write fence first, so the phase alone does not tell which update comes next.
  expect_refused(d, advance(U::IrreversibleBoundaryCrossed{}, 7),
                 "Dorvad scale-down update irreversible_boundary_crossed is out of order in phase "
                 "Fencing");

  accept(U::WriteFenced{}, 7);
  EXPECT_EQ(d.reconfiguration->phase, Phase::Fencing);
  expect_replayed(d, advance(U::WriteFenced{}, 8));
  accept(U::IrreversibleBoundaryCrossed{}, 8);
  expect_replayed(d, advance(U::IrreversibleBoundaryCrossed{}, 9));
  // Membership has not been removed yet, so this update is also too early, but the nil job ID is
  // reported first.
  expect_refused(d, advance(U::ZoneRetirementSubmitted{Uuid{}}, 9),
                 "Dorvad scale-down teardown job ID must not be nil");

  accept(U::MembershipRemoved{{1, 2, 3, 4}}, 9);
  EXPECT_FALSE(d.node(5));
  expect_replayed(d, advance(U::MembershipRemoved{{1, 2, 3, 4}}, 10));
  // The replay is checked against the actual member list as well as the checkpoint: putting node 5
  // back makes the same update fail.
  auto restored = d;
  restored.nodes.push_back(provisioned(5));
  expect_refused(restored, advance(U::MembershipRemoved{{1, 2, 3, 4}}, 10),
                 "Dorvad scale-down checkpoint says membership was removed but the effective "
                 "member remains");
  // The member list and replication already match the target here. Scale-down still holds the
  // commit back until the retired zone is destroyed.
  expect_refused(
      d, [&](auto& x) { return x.commit_reconfiguration(OP, at(10)); },
      "Dorvad scale-down cannot commit before retiring zone destruction");

  accept(U::ReducedClusterHealthy{}, 10);
  expect_replayed(d, advance(U::ReducedClusterHealthy{}, 11));
  accept(U::ZoneRetirementSubmitted{id(70)}, 11);
  expect_replayed(d, advance(U::ZoneRetirementSubmitted{id(70)}, 12));
  // The teardown job is pinned on first submission, so a retry has to name the same job.
  expect_refused(d, advance(U::ZoneRetirementSubmitted{id(71)}, 12),
                 "Dorvad scale-down already has a different teardown job");
  accept(U::ZoneDestroyed{}, 12);
  EXPECT_EQ(d.reconfiguration->phase, Phase::Committing);
  expect_replayed(d, advance(U::ZoneDestroyed{}, 13));

  ASSERT_TRUE(d.commit_reconfiguration(OP, at(13)));
  EXPECT_EQ(d.state, State::Active);
  EXPECT_EQ(d.nodes.size(), 4u);
  EXPECT_EQ(d.replication, 3u);
  EXPECT_EQ(d.plan_hash, "hash-2");
  // After commit even the last accepted update is refused, because there is no reconfiguration
  // record left to match it against.
  expect_refused(d, advance(U::ZoneDestroyed{}, 14), "Dorvad deployment is not reconfiguring");
}

TEST(DorvadTopology, ScaleDownTargets) {
  const auto d = active(5, 5);
  const auto verdict = [&](const DorvadDeployment& on, const DorvadTopologySnapshot& target) {
    return refusal(validate_scale_down_target(on, target));
  };
  EXPECT_EQ(verdict(d, snapshot(3, {1, 2})),
            "Dorvad scale-down target requires at least three members");
  EXPECT_EQ(verdict(d, snapshot(5, {1, 2, 3, 4})),
            "Dorvad scale-down target replication cannot exceed the member count");
  // Replication 5 fits the six remaining members, so the refusal comes from comparing it with the
  // source's 3.
  EXPECT_EQ(verdict(active(3, 7), snapshot(5, {1, 2, 3, 4, 5, 6})),
            "Dorvad scale-down cannot increase the replication factor");
  // The right member is removed, but 3 is listed before 2; targets have to arrive sorted and are
  // not reordered.
  EXPECT_EQ(verdict(d, snapshot(3, {1, 3, 2, 4})),
            "Dorvad target nodes must be sorted by strictly increasing node ID");
  // Nodes 3 and 4 of the source now share r1. The target agrees on node 4 but keeps node 3 in its
  // usual rack, so only node 3 is reported as changed.
  auto racked = d;
  racked.nodes[3].rack = racked.nodes[2].rack = "r1";
  auto same_rack = snapshot(3, {1, 2, 3, 4});
  same_rack.nodes[3].rack = "r1";
  EXPECT_EQ(verdict(racked, same_rack),
            "Dorvad scale-down cannot apply an existing-node placement mutation (node IDs: [3])");
  // With node 3 back in r3 the target matches the source. Nodes 1 and 4 share r1, which is allowed
  // because three distinct racks remain for replication 3.
  racked.nodes[2].rack = "r3";
  EXPECT_EQ(verdict(racked, same_rack), "<accepted>");
  // Nodes 1, 3 and 4 are now in r1, leaving two distinct racks for replication 3. Node 3 also
  // differs from the source, but the rack count is checked first.
  same_rack.nodes[2].rack = "r1";
  EXPECT_EQ(verdict(racked, same_rack),
            "Dorvad scale-down target has fewer distinct racks than its replication factor");
  auto moved = snapshot(3, {1, 2, 3, 4});
  moved.nodes[1].cn_uuid = id(190);
  EXPECT_EQ(verdict(d, moved),
            "Dorvad scale-down cannot apply an existing-node placement mutation (node IDs: [2])");
  // Removing two members at once, 4 and 5, is refused just like the next case, which removes none.
  EXPECT_EQ(verdict(d, snapshot(3, {1, 2, 3})),
            "Dorvad scale-down must remove exactly one committed member");
  EXPECT_EQ(verdict(d, snapshot(5, {1, 2, 3, 4, 5})),
            "Dorvad scale-down must remove exactly one committed member");
  // As with scale-up, the nil operation ID is reported ahead of the empty target's own problems.
  EXPECT_EQ(
      refusal(DorvadReconfigurationProgress::plan_scale_down(d, Uuid{}, "h", snapshot(1, {}), T0)),
      "Dorvad reconfiguration operation ID must not be nil");
}

}  // namespace
}  // namespace corvel::store
