/*
 * Drives whole object-storage workflows through the in-memory store: a rolling image update, a
 * scale-down, a member replacement and the retry of a failed first deployment. Each test takes its
 * steps in the order the store demands, feeding it made-up inspections and results, and then reads
 * the returned deployment or the zone rows. Many steps go through a helper that repeats them,
 * because a caller may send a step again after losing the answer. Refusals are checked together
 * with the store staying unchanged. Times passed to the steps rise with the workflow, and the same
 * few member and zone IDs run through all tests.
 */
#include <functional>

#include <gtest/gtest.h>

#include "corveld-store/mem/dorvad/tests/dorvad_fixture.hpp"
#include "corveld-store/mem/state/storage.hpp"

namespace corvel::store::mem {
namespace {

using State = DorvadDeploymentState;
using Phase = DorvadUpdateNodePhase;
using U = DorvadScaleDownUpdate;

/// Takes a step, then takes it again and expects the second to change nothing.
void twice(MemStore& store, const std::function<Result<DorvadDeployment>()>& step) {
  // The streamed text is evaluated only if the assertion fails, so the step normally runs once
  // here; on failure it runs again to fetch its error.
  ASSERT_TRUE(step()) << store_text(step());
  // The second result is dropped and only the store is compared, so what counts is that a repeat
  // has no effect, not what it answers.
  EXPECT_UNCHANGED(store, (void)step());
}

// Beginning an update again with an equal candidate resumes it, so tests rely on the defaults to
// name the same one twice. Image nth(2) and stamp "new" differ from the nth(1) and "old" seeded in
// the zones.
DorvadUpdateCandidate candidate(std::optional<std::string> stamp = "new") {
  return {.image_uuid = nth(2), .image_stamp = std::move(stamp), .data_format = {3, 2}};
}

// The image is a parameter because it depends on progress: a member not yet updated reports
// nth(1), while a converged one reports nth(2).
DorvadZoneInspection inspection(uint32_t n, const Uuid& image) {
  return {.zone_uuid = zone_of(n),
          .current_image_uuid = image,
          .on_disk_version = 2,
          .data_dataset_guid = fmt::format("guid-{}", n)};
}

// The dataset GUID is the one the inspection reported for the same member, as expected when a zone
// is rebuilt around its existing data, while the on-disk version goes from 2 to 3.
DorvadZoneReprovisionResult reprovisioned(uint32_t n) {
  return {.zone_uuid = zone_of(n),
          .image_uuid = nth(2),
          .on_disk_version = 3,
          .data_dataset_guid = fmt::format("guid-{}", n)};
}

// Needs a deployment with an update in progress; once the update completes, the field is empty and
// must not be dereferenced.
std::vector<Phase> phases(const DorvadDeployment& d) {
  std::vector<Phase> out;
  for (const auto& node : d.update->nodes) out.push_back(node.phase);
  return out;
}

// Member 1 converges, member 2 fails halfway and member 3 is still waiting, so the failure meets
// three different phases at once.
TEST_F(DorvadTest, RollingUpdateRunsThroughItsCheckpointsAndResumesAfterAFailure) {
  const Uuid id = deployed().id;
  auto& s = dorvad();
  ASSERT_TRUE(s.begin_dorvad_update(id, candidate(), at(3)));
  // All members pass preflight before the first one is touched.
  for (uint32_t n = 1; n <= 3; ++n) {
    twice(store, [&] {
      return s.record_dorvad_update_preflight(id, n, nth(400 + n), inspection(n, nth(1)), at(4));
    });
  }
  auto node = [&](uint32_t n) {
    twice(store, [&] { return s.begin_dorvad_update_node(id, n, nth(500 + n), at(5)); });
    twice(store, [&] { return s.complete_dorvad_update_node(id, n, reprovisioned(n), at(6)); });
  };
  node(1);
  // Begun but not completed, which leaves member 2 as the one in flight when the update fails.
  ASSERT_TRUE(s.begin_dorvad_update_node(id, 2, nth(502), at(7)));
  auto failed = s.fail_dorvad_update(id, "zone 2 did not come back", at(8)).take();
  EXPECT_EQ(failed.state, State::UpdateFailed);
  // Only the member in flight turns to failed; the others keep the phase they had reached.
  EXPECT_EQ(phases(failed), (std::vector{Phase::Converged, Phase::Failed, Phase::Preflighted}));

  // The same candidate resumes: the converged member stays, the others preflight again.
  auto resumed = s.begin_dorvad_update(id, candidate(), at(9)).take();
  EXPECT_EQ(phases(resumed), (std::vector{Phase::Converged, Phase::Pending, Phase::Pending}));
  // Going back to pending does not wipe what the first preflight learned about the dataset.
  EXPECT_EQ(resumed.update->nodes[1].data_dataset_guid, "guid-2");
  // A converged member may be inspected again as well; it now reports the new image, and its
  // repeat changes nothing.
  twice(store, [&] {
    return s.record_dorvad_update_preflight(id, 1, nth(411), inspection(1, nth(2)), at(10));
  });
  for (uint32_t n = 2; n <= 3; ++n) {
    twice(store, [&] {
      return s.record_dorvad_update_preflight(id, n, nth(410 + n), inspection(n, nth(1)), at(10));
    });
  }
  // Member 2 starts again with the same ID, nth(502), that it had before the failure.
  node(2);
  node(3);
  auto done = s.complete_dorvad_update(id, at(11)).take();
  EXPECT_EQ(done.state, State::Active);
  EXPECT_EQ(done.image_uuid, nth(2));
  EXPECT_EQ(done.image_stamp, "new");
  EXPECT_FALSE(done.update);
  // The zone rows take the new image when the whole update completes, not as each member
  // converges; the next test sees them still at nth(1) after every member is done.
  for (uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(zone_image(n), nth(2)) << n;
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.complete_dorvad_update(id, at(12))),
                                    "conflict: Dorvad update is not running"));
}

// Shows that completing an update is all or nothing across the zones.
TEST_F(DorvadTest, CompleteUpdateRefusedAtItsLastPlacementChangesNoZone) {
  const Uuid id = deployed().id;
  auto& s = dorvad();
  ASSERT_TRUE(s.begin_dorvad_update(id, candidate(), at(3)));
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(s.record_dorvad_update_preflight(id, n, nth(400), inspection(n, nth(1)), at(4)));
  }
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(s.begin_dorvad_update_node(id, n, nth(500), at(5)));
    ASSERT_TRUE(s.complete_dorvad_update_node(id, n, reprovisioned(n), at(6)));
  }
  // The zone of the last placement is taken away on purpose: a store that wrote while walking
  // would already have changed zones 1 and 2 when it met the gap.
  store.seed([](Inner& inner) { inner.infra->infra_zones.erase(zone_of(3)); });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.complete_dorvad_update(id, at(7))), "not found"));
  EXPECT_EQ(zone_image(1), nth(1));
  EXPECT_EQ(zone_image(2), nth(1));

  // A placement without a zone identity is refused before any zone is looked at.
  add_zone(3);
  // Index 2 is member 3. The ID is cleared directly in the state, with its zone row put back just
  // before, so that the lost identity is the only obstacle.
  store.seed([&](Inner& inner) {
    inner.storage->dorvad_deployments.in_place().at(id).nodes[2].infra_zone_id.reset();
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.complete_dorvad_update(id, at(7))),
                                    "conflict: Dorvad placement has no infra-zone identity"));
  EXPECT_EQ(zone_image(1), nth(1));

  // The placements are walked in their order: a missing zone at the first is named first.
  store.seed([](Inner& inner) { inner.infra->infra_zones.erase(zone_of(1)); });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.complete_dorvad_update(id, at(7))), "not found"));
  EXPECT_EQ(zone_image(2), nth(1));
}

// Nodes follow the order of the IDs. A member of the running deployment that is left out is the
// one to be removed, so {1, 2, 3, 4} against five members retires member 5.
DorvadTopologySnapshot snapshot(uint32_t replication, std::initializer_list<uint32_t> ids) {
  DorvadTopologySnapshot target{.replication = replication};
  for (const auto n : ids) {
    target.nodes.push_back(member(n));
  }
  return target;
}

// Goes from five members at replication 5 to four at 3, with a failure placed right after the
// irreversible step.
TEST_F(DorvadTest, ScaleDownRunsToTheEndAndResumesAfterAFailure) {
  const auto start = deployed(5, 5);
  const Uuid id = start.id;
  auto& s = dorvad();
  const Uuid op = nth(50);
  const Uuid op2 = nth(51);
  const auto target = snapshot(3, {1, 2, 3, 4});
  auto planned = DorvadReconfigurationProgress::plan_scale_down(start, op, "hash-2", target, at(3));
  ASSERT_TRUE(planned) << planned.error().message();
  const auto progress = *planned;
  twice(store, [&] { return s.begin_dorvad_reconfiguration(id, "hash-1", progress, at(3)); });
  // The checkpoints stand in the order the change passes them. Capacity is accepted at the old
  // factor 5, while the evacuation of member 5 is proven at the new factor 3 by member 2, which
  // stays.
  const U before_boundary[] = {
      U::CapacityAccepted{{.observer_node_id = 1, .replication_factor = 5}},
      U::ReplicationConverged{},
      U::DrainConverged{{1, 2, 3, 4}},
      U::EvacuationProven{
          {.audit_id = nth(60), .observer_node_id = 2, .node_id = 5, .replication_factor = 3}},
      U::WriteFenced{},
      U::IrreversibleBoundaryCrossed{},
  };
  // Raised before each use, so the six checkpoints fall on the times 5 to 10, ahead of the failure
  // at 20.
  int t = 4;
  for (const auto& checkpoint : before_boundary) {
    ++t;
    twice(store, [&] { return s.advance_dorvad_scale_down(id, op, checkpoint, at(t)); });
  }
  auto failed = s.fail_dorvad_reconfiguration(id, op, std::nullopt, "observer lost", at(20)).take();
  EXPECT_EQ(failed.state, State::ReconfigurationFailed);

  // Past the point of no return the change resumes where it stood, under a new operation.
  auto resumed = s.resume_dorvad_reconfiguration(id, "hash-2", op2, at(21)).take();
  EXPECT_EQ(resumed.reconfiguration->phase, DorvadReconfigurationPhase::RemovingMembership);
  // The checkpoint is the right next one, but it comes under the operation that the resume
  // replaced, so a late caller of the old run cannot move the change.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.advance_dorvad_scale_down(
                                        id, op, U::MembershipRemoved{{1, 2, 3, 4}}, at(22))),
                                    "conflict: stale Dorvad reconfiguration operation"));
  const U after_boundary[] = {
      U::MembershipRemoved{{1, 2, 3, 4}},
      U::ReducedClusterHealthy{},
      U::ZoneRetirementSubmitted{nth(70)},
      U::ZoneDestroyed{},
  };
  // The counter runs on from 10, so these four land on 31 to 34, after the resume at 21 and before
  // the commit at 40.
  for (const auto& checkpoint : after_boundary) {
    ++t;
    twice(store, [&] { return s.advance_dorvad_scale_down(id, op2, checkpoint, at(20 + t)); });
  }
  auto committed = s.commit_dorvad_reconfiguration(id, op2, at(40)).take();
  EXPECT_EQ(committed.state, State::Active);
  EXPECT_EQ(committed.plan_hash, "hash-2");
  // The member count drops to four, and the hash pinned at the start becomes the plan in force.
  EXPECT_EQ(committed.nodes.size(), 4u);
  EXPECT_FALSE(committed.reconfiguration);
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.commit_dorvad_reconfiguration(id, op2, at(41))),
                                    "conflict: Dorvad deployment is not reconfiguring"));
}

// Member 2 retires and a node on the CN of member 4 takes over, first under an ID already taken
// and then under a free one.
TEST_F(DorvadTest, ReplacementTakesTheRetiringMembersPlace) {
  const Uuid id = deployed().id;
  auto& s = dorvad();
  const auto replacement = member(4);
  DorvadReplacementProgress progress{.retiring_node_id = 2,
                                     .replacement_node_id = 3,
                                     .replacement_cn_uuid = replacement.cn_uuid,
                                     .replacement_rack = "r4",
                                     .replacement_control_ip = replacement.control_ip,
                                     .replacement_peer_ip = replacement.peer_ip};
  // A member that stays cannot be the replacement too: two members would carry its id.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(s.begin_dorvad_replacement(id, progress, at(3))),
                             "conflict: Dorvad node 3 is already a member of the deployment"));
  progress.replacement_node_id = 4;
  ASSERT_TRUE(s.begin_dorvad_replacement(id, progress, at(3)));
  // Zone and job are recorded while the flag still says not converged, which is enough to store
  // progress but not to complete.
  ASSERT_TRUE(s.update_dorvad_replacement_progress(id, zone_of(4), nth(304), false, at(4)));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.complete_dorvad_replacement(id, at(5))),
                                    "conflict: Dorvad replacement has not converged"));
  // Sends the same zone and job again with the flag set; that flag alone turns the refusal above
  // into a success.
  ASSERT_TRUE(s.update_dorvad_replacement_progress(id, zone_of(4), nth(304), true, at(5)));
  auto done = s.complete_dorvad_replacement(id, at(6)).take();
  EXPECT_EQ(done.state, State::Active);
  EXPECT_FALSE(done.replacement);
  std::vector<uint32_t> ids;
  for (const auto& node : done.nodes) ids.push_back(node.node_id);
  // The retiring ID is gone and the replacement stands last, so index 2 below is the new member.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 4}));
  // The port is 7100 + 2, inherited from the retired member 2; member 4 built on its own would
  // have 7104. The replacement request carries no port.
  EXPECT_EQ(done.nodes[2].admin_port, 7102);
  EXPECT_EQ(done.nodes[2].infra_zone_id, zone_of(4));
  EXPECT_EQ(done.nodes[2].rack, "r4");
}

TEST_F(DorvadTest, RetryReArmsAFailedFirstDeploymentOnceItsZonesAreGone) {
  auto& s = dorvad();
  // Two members at replication 2, with no credentials filled in, since this test never gets as far
  // as an active deployment.
  const auto d = s.create_dorvad_deployment(request(2, 2), {}, "hash-1").take();
  ASSERT_TRUE(s.update_dorvad_deployment_state(d.id, State::Provisioning, std::nullopt, at(1)));
  add_zone(1);
  // Only member 1 gets a zone and a job before the failure, so the retry has one member with
  // leftovers and one without.
  ASSERT_TRUE(s.update_dorvad_deployment_node(d.id, 1, zone_of(1), nth(301), at(1)));
  ASSERT_TRUE(s.update_dorvad_deployment_state(d.id, State::Failed, "zone 1 failed", at(2)));
  const std::vector<std::pair<uint32_t, Uuid>> fresh{{1, nth(601)}, {2, nth(602)}};

  // The zone is still active and holds alias corvel-dorvad0, which the new zone for member 1 would
  // need, so the retry is refused until that zone is destroyed.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(s.prepare_dorvad_deployment_retry(d.id, fresh, at(3))),
                             "conflict: prior Dorvad alias corvel-dorvad0 is still owned by "
                             "infra zone 00000000-0000-4000-8000-000000000201; retry "
                             "cleanup is incomplete"));
  // The row stays and only its state changes, so a destroyed zone no longer counts as owner of its
  // alias.
  store.seed([](Inner& inner) {
    ASSERT_TRUE(inner.infra->infra_zones.modify(
        zone_of(1), [](InfraZone& zone) { zone.state = InfraZoneState::Destroyed; }));
  });
  // A node named twice keeps its later pair.
  auto retried =
      s.prepare_dorvad_deployment_retry(d.id, {{1, nth(700)}, {2, nth(602)}, {1, nth(601)}}, at(3))
          .take();
  // The retry puts the deployment back to provisioning and clears the reason left by the failure.
  EXPECT_EQ(retried.state, State::Provisioning);
  EXPECT_FALSE(retried.state_reason);
  // Member 1 was paired with nth(700) first and nth(601) last, and the last one is kept.
  EXPECT_EQ(retried.nodes[0].infra_zone_id, nth(601));
  EXPECT_EQ(retried.nodes[1].infra_zone_id, nth(602));
  // The job of the first attempt is forgotten, so the new zone is not taken for one already being
  // provisioned by it.
  EXPECT_FALSE(retried.nodes[0].provision_job_id);
}

}  // namespace
}  // namespace corvel::store::mem
