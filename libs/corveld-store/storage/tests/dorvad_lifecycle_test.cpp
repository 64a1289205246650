/*
 * Drives a deployment through growing and shrinking, and checks what remains after a failure, a
 * resume or a change of target. Two builders bring a record to a known point in the operation, and
 * each test carries on from there through the record's own methods. A step names the operation ID
 * it belongs to, and a resume or retarget needs a fresh one, so steps carrying the old ID are
 * refused as stale. Refusals go through the fixture's check that the record's JSON is unchanged.
 * The last tests cover the views and the text forms read and written.
 */
#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/storage/dorvad_view.hpp"
#include "corveld-store/storage/tests/dorvad_fixture.hpp"

namespace corvel::store {
namespace {

using namespace testing;
using Phase = DorvadReconfigurationPhase;
using NodePhase = DorvadReconfigurationNodePhase;
using State = DorvadDeploymentState;
using U = DorvadScaleDownUpdate;

// Successive operation IDs: `OP` starts an operation, the others stand for later attempts at it.
const Uuid OP = id(50);
const Uuid OP2 = id(51);
const Uuid OP3 = id(52);

// Nodes are listed in the order given and carry no zone or job IDs, as a declared target does.
DorvadTopologySnapshot snapshot(uint32_t replication, std::initializer_list<uint32_t> ids) {
  DorvadTopologySnapshot target{.replication = replication};
  for (const auto n : ids) target.nodes.push_back(member(n));
  return target;
}

/// Three members at 3, growing to five at `replication`, member 4 converged.
DorvadDeployment growing(uint32_t replication) {
  auto d = active();
  auto progress = DorvadReconfigurationProgress::plan_scale_up(
                      d, OP, "hash-2", snapshot(replication, {1, 2, 3, 4, 5}), at(1))
                      .take();
  // These are `EXPECT` because gtest's `ASSERT` macros return without a value, which does not
  // compile in a function that returns a deployment.
  EXPECT_TRUE(d.begin_reconfiguration("hash-1", progress, at(2)));
  EXPECT_TRUE(d.begin_reconfiguration_node(OP, 4, id(204), id(304), at(3)));
  EXPECT_TRUE(d.mark_reconfiguration_node_admitting(OP, 4, at(3)));
  EXPECT_TRUE(d.complete_reconfiguration_node(OP, 4, at(4)));
  // Member 5 is left begun, with zone 205 and job 305 on record. In the progress list, which holds
  // just the added members, 4 is at index 0 and 5 at index 1.
  EXPECT_TRUE(d.begin_reconfiguration_node(OP, 5, id(205), id(305), at(5)));
  return d;
}

TEST(DorvadLifecycle, FailureReasonsAreScrubbedAndCut) {
  auto d = growing(5);
  expect_refused(
      d, [](auto& x) { return x.fail_reconfiguration(OP, 9, "x", at(6)); },
      "node 9 is not part of the reconfiguration");
  expect_refused(
      d, [](auto& x) { return x.fail_reconfiguration(OP2, 5, "x", at(6)); },
      "stale Dorvad reconfiguration operation");

  // Contains two of the fixture's secrets. Each must be replaced where it stands, with the rest of
  // the sentence kept, both in the deployment and on the failed node.
  const auto reason = "zone failed: token admin-token-77c1 and ROOTKEYID42 refused";
  ASSERT_TRUE(d.fail_reconfiguration(OP, 5, reason, at(6)));
  EXPECT_EQ(d.state, State::ReconfigurationFailed);
  EXPECT_EQ(d.state_reason, "zone failed: token [redacted] and [redacted] refused");
  EXPECT_EQ(d.reconfiguration->nodes[1].phase, NodePhase::Failed);
  EXPECT_EQ(d.reconfiguration->nodes[1].failure, d.state_reason);
  EXPECT_EQ(d.reconfiguration->phase, Phase::Failed);
  expect_refused(
      d, [](auto& x) { return x.begin_reconfiguration_node(OP, 5, id(205), id(305), at(7)); },
      "Dorvad deployment is not reconfiguring");
  expect_refused(
      d, [](auto& x) { return x.advance_scale_down(OP, U::ZoneDestroyed{}, at(7)); },
      "Dorvad deployment is not reconfiguring");

  // A second failure is accepted and replaces the reason, now cut from 600 bytes to 512. Blaming
  // member 4 must not undo its convergence.
  ASSERT_TRUE(d.fail_reconfiguration(OP, 4, std::string(600, 'a'), at(7)));
  EXPECT_EQ(d.state_reason->size(), 512u);
  EXPECT_EQ(d.reconfiguration->nodes[0].phase, NodePhase::Converged);
  EXPECT_FALSE(d.reconfiguration->nodes[0].failure);

  // "é" takes two bytes in UTF-8, so the text has 513. A cut at 512 would split the character, so
  // it is dropped whole and 511 remain. With no node given, the operation as a whole fails.
  ASSERT_TRUE(d.fail_reconfiguration(OP, std::nullopt, std::string(511, 'a') + "é", at(8)));
  EXPECT_EQ(*d.state_reason, std::string(511, 'a'));

  // The debug forms print the record itself, secrets included in its fields, so they are searched
  // as well as the public view.
  for (const auto& text : {record::to_json(DorvadDeploymentView::from(d)), record::to_debug(d),
                           record::to_debug_pretty(d)}) {
    for (const auto* secret : secrets().all()) {
      EXPECT_EQ(text.find(secret->expose()), std::string::npos) << text;
    }
  }
}

TEST(DorvadLifecycle, ResumeOfAScaleUp) {
  auto d = growing(5);
  ASSERT_TRUE(d.fail_reconfiguration(OP, 5, "boom", at(6)));
  expect_refused(
      d, [](auto& x) { return x.resume_reconfiguration("hash-2", OP, {}, at(7)); },
      "Dorvad reconfiguration retry requires a new operation ID");
  expect_refused(
      d, [](auto& x) { return x.resume_reconfiguration("hash-9", OP2, {}, at(7)); },
      "Dorvad reconfiguration retry target does not match the pinned target");
  expect_refused(
      d, [](auto& x) { return x.resume_reconfiguration("hash-2", Uuid{}, {}, at(7)); },
      "Dorvad reconfiguration operation ID must not be nil");

  // Works on a copy, since `d` is resumed differently below. The list holds a zone that is not
  // member 5's, so the member goes back to pending but keeps zone 205 and its job. Beginning it
  // again with other IDs is then refused.
  auto kept = d;
  ASSERT_TRUE(kept.resume_reconfiguration("hash-2", OP2, {id(999)}, at(7)));
  EXPECT_EQ(kept.reconfiguration->nodes[1].phase, NodePhase::Pending);
  EXPECT_EQ(kept.reconfiguration->nodes[1].infra_zone_id, id(205));
  expect_refused(
      kept, [](auto& x) { return x.begin_reconfiguration_node(OP2, 5, id(206), id(306), at(8)); },
      "Dorvad reconfiguration node 5 already has different checkpoint identities");
  expect_refused(
      kept, [](auto& x) { return x.mark_reconfiguration_node_admitting(OP, 5, at(8)); },
      "stale Dorvad reconfiguration operation");

  // Now the list names member 5's own zone, so its zone, job and failure are cleared. That is what
  // lets the member begin again below with 206 and 306.
  ASSERT_TRUE(d.resume_reconfiguration("hash-2", OP2, {id(205)}, at(7)));
  const auto& restarted = d.reconfiguration->nodes[1];
  EXPECT_EQ(restarted.phase, NodePhase::Pending);
  EXPECT_FALSE(restarted.infra_zone_id || restarted.provision_job_id || restarted.failure);
  EXPECT_EQ(d.reconfiguration->phase, Phase::AddingMembers);
  EXPECT_EQ(d.reconfiguration->started_at, at(7));
  EXPECT_EQ(d.state, State::Reconfiguring);
  EXPECT_FALSE(d.state_reason);
  expect_refused(
      d, [](auto& x) { return x.resume_reconfiguration("hash-2", OP3, {}, at(8)); },
      "only a failed Dorvad reconfiguration can be resumed");

  ASSERT_TRUE(d.begin_reconfiguration_node(OP2, 5, id(206), id(306), at(8)));
  ASSERT_TRUE(d.mark_reconfiguration_node_admitting(OP2, 5, at(8)));
  ASSERT_TRUE(d.complete_reconfiguration_node(OP2, 5, at(8)));
  ASSERT_TRUE(d.fail_reconfiguration(OP2, std::nullopt, "later", at(9)));
  // All added members have converged and the target factor of 5 is above the current 3, so the
  // resume moves on to raising replication.
  ASSERT_TRUE(d.resume_reconfiguration("hash-2", OP3, {}, at(10)));
  EXPECT_EQ(d.reconfiguration->phase, Phase::RaisingReplication);

  // Growing to five members at the same factor of 3 leaves nothing to raise. The phase stays at
  // adding members, even after a resume, and the commit is accepted from there.
  auto same_factor = growing(3);
  ASSERT_TRUE(same_factor.mark_reconfiguration_node_admitting(OP, 5, at(6)));
  ASSERT_TRUE(same_factor.complete_reconfiguration_node(OP, 5, at(6)));
  EXPECT_EQ(same_factor.reconfiguration->phase, Phase::AddingMembers);
  ASSERT_TRUE(same_factor.fail_reconfiguration(OP, std::nullopt, "x", at(7)));
  ASSERT_TRUE(same_factor.resume_reconfiguration("hash-2", OP2, {}, at(8)));
  EXPECT_EQ(same_factor.reconfiguration->phase, Phase::AddingMembers);
  ASSERT_TRUE(same_factor.commit_reconfiguration(OP2, at(9)));
}

// Five members at factor 5, shrinking to four at factor 3 by retiring member 5, taken through the
// first `checkpoints` steps. The steps are applied in array order, so 5 stops after the write
// fence, 6 crosses the irreversible boundary and 7 also removes the membership. The argument must
// not exceed 7, the length of the array.
DorvadDeployment retiring(int checkpoints) {
  auto d = active(5, 5);
  auto progress = DorvadReconfigurationProgress::plan_scale_down(d, OP, "hash-2",
                                                                 snapshot(3, {1, 2, 3, 4}), at(1))
                      .take();
  EXPECT_TRUE(d.begin_reconfiguration("hash-1", progress, at(2)));
  const U updates[] = {
      U::CapacityAccepted{{.observer_node_id = 1, .replication_factor = 5}},
      U::ReplicationConverged{},
      U::DrainConverged{{1, 2, 3, 4}},
      U::EvacuationProven{
          {.audit_id = id(60), .observer_node_id = 2, .node_id = 5, .replication_factor = 3}},
      U::WriteFenced{},
      U::IrreversibleBoundaryCrossed{},
      U::MembershipRemoved{{1, 2, 3, 4}},
  };
  for (int i = 0; i < checkpoints; ++i)
    EXPECT_TRUE(d.advance_scale_down(OP, updates[i], at(3 + i)));
  return d;
}

TEST(DorvadLifecycle, ResumeOfAScaleDownTurnsOnItsBoundary) {
  // Short of the boundary a resume starts over. The factor, already lowered to 3, returns to 5,
  // the phase returns to preflight, and the recorded progress is dropped except for which node
  // retires.
  auto before = retiring(5);
  EXPECT_EQ(before.replication, 3u);
  ASSERT_TRUE(before.fail_reconfiguration(OP, std::nullopt, "drain stalled", at(9)));
  ASSERT_TRUE(before.resume_reconfiguration("hash-2", OP2, {}, at(10)));
  EXPECT_EQ(before.replication, 5u);
  EXPECT_EQ(before.reconfiguration->phase, Phase::Preflight);
  EXPECT_EQ(*before.reconfiguration->scale_down, DorvadScaleDownProgress{.retiring_node_id = 5});

  // Past the boundary there is no way back, so the resume continues at removing the membership and
  // keeps the evacuation proof.
  auto after = retiring(6);
  ASSERT_TRUE(after.fail_reconfiguration(OP, std::nullopt, "x", at(9)));
  ASSERT_TRUE(after.resume_reconfiguration("hash-2", OP2, {}, at(10)));
  EXPECT_EQ(after.reconfiguration->phase, Phase::RemovingMembership);
  EXPECT_TRUE(after.reconfiguration->scale_down->proof);

  // With the membership already removed, the resume goes on to verification instead of removing it
  // again. The old operation ID no longer works.
  auto removed = retiring(7);
  ASSERT_TRUE(removed.fail_reconfiguration(OP, std::nullopt, "x", at(11)));
  ASSERT_TRUE(removed.resume_reconfiguration("hash-2", OP2, {}, at(12)));
  EXPECT_EQ(removed.reconfiguration->phase, Phase::VerifyingReducedCluster);
  expect_refused(
      removed, [](auto& x) { return x.advance_scale_down(OP, U::ReducedClusterHealthy{}, at(13)); },
      "stale Dorvad reconfiguration operation");
}

TEST(DorvadLifecycle, RetargetOfAFailedScaleUp) {
  auto d = growing(3);
  ASSERT_TRUE(d.mark_reconfiguration_node_admitting(OP, 5, at(6)));
  // The two records part here: in `converged` both added members finish, while in `d` member 5 is
  // still being admitted.
  auto converged = d;
  ASSERT_TRUE(converged.complete_reconfiguration_node(OP, 5, at(6)));

  const auto corrected = snapshot(5, {1, 2, 3, 4, 5});
  auto retarget = [&](std::string failed, std::string hash, DorvadTopologySnapshot target,
                      Uuid op) {
    // Copies its captures because the returned step outlives the parameters of the call that made
    // it; references would dangle.
    return [=](DorvadDeployment& x) {
      return x.retarget_failed_reconfiguration_replication(failed, hash, target, op, at(8));
    };
  };
  expect_refused(converged, retarget("hash-2", "hash-3", corrected, OP2),
                 "only a failed Dorvad reconfiguration can be retargeted");
  ASSERT_TRUE(converged.fail_reconfiguration(OP, std::nullopt, "replication step failed", at(7)));
  ASSERT_TRUE(d.fail_reconfiguration(OP, 5, "admission failed", at(7)));
  expect_refused(d, retarget("hash-2", "hash-3", corrected, OP2),
                 "Dorvad replication can be corrected only after every added member converges "
                 "with complete checkpoints");

  // The rows share one failed record, which works because a refusal must leave it unchanged.
  // "hash-1" is the plan still in force and "hash-2" the pinned target, so neither can serve as a
  // new hash. Factor 4 is even, 5 exceeds four members, and 3 equals the effective factor and so
  // is no increase.
  const struct {
    std::string failed, hash;
    DorvadTopologySnapshot target;
    Uuid op;
    std::string verdict;
  } cases[] = {
      {"hash-2", "  ", corrected, OP2,
       "corrected Dorvad target must use a new non-empty plan hash"},
      {"hash-2", "hash-1", corrected, OP2,
       "corrected Dorvad target must use a new non-empty plan hash"},
      {"hash-2", "hash-2", corrected, OP2,
       "Dorvad reconfiguration correction requires a different target"},
      {"hash-2", "hash-3", snapshot(4, {1, 2, 3, 4, 5}), OP2,
       "corrected Dorvad replication must be odd, at least 3, and no greater than the member "
       "count"},
      {"hash-2", "hash-3", snapshot(5, {1, 2, 3, 4}), OP2,
       "corrected Dorvad replication must be odd, at least 3, and no greater than the member "
       "count"},
      {"hash-2", "hash-3", snapshot(3, {1, 2, 3, 4, 5}), OP2,
       "corrected Dorvad replication must increase the effective factor"},
      {"hash-0", "hash-3", corrected, OP2,
       "Dorvad reconfiguration correction does not match the pinned target"},
      {"hash-2", "hash-3", corrected, OP,
       "Dorvad reconfiguration correction requires a new operation ID"},
      {"hash-2", "hash-3", corrected, Uuid{},
       "Dorvad reconfiguration operation ID must not be nil"},
      {"hash-2", "hash-3",
       [&] {
         // Member 5 changes rack while the factor and member count stay valid, so the difference
         // can be found only by comparing placements.
         auto moved = corrected;
         moved.nodes[4].rack = "r9";
         return moved;
       }(),
       OP2, "corrected Dorvad target may change only replication"},
      {"hash-2", "hash-3", snapshot(5, {1, 2, 3, 4, 5, 6}), OP2,
       "corrected Dorvad target may change only replication"},
  };
  for (const auto& [failed, hash, target, op, verdict] : cases) {
    expect_refused(converged, retarget(failed, hash, target, op), verdict);
  }
  // Index 3 is member 4 among the deployment's own nodes. Its zone no longer equals the 204 saved
  // when it converged.
  auto mismatched = converged;
  mismatched.nodes[3].infra_zone_id = id(999);
  expect_refused(mismatched, retarget("hash-2", "hash-3", corrected, OP2),
                 "effective Dorvad node 4 does not match its converged checkpoint");
  // The factor has moved from 3 to 5 outside the operation. A target of 7 over seven members is
  // still odd, within the count and an increase over 5, so the comparison with the failed source
  // decides.
  auto moved_on = converged;
  moved_on.replication = 5;
  expect_refused(moved_on, retarget("hash-2", "hash-7", snapshot(7, {1, 2, 3, 4, 5, 6, 7}), OP2),
                 "effective Dorvad replication no longer matches the failed source");

  // Kept for comparison: the retarget must reuse the converged members' checkpoints untouched and
  // go straight to raising replication.
  const auto checkpoints = converged.reconfiguration->nodes;
  ASSERT_TRUE(converged.retarget_failed_reconfiguration_replication("hash-2", "hash-3", corrected,
                                                                    OP2, at(8)));
  EXPECT_EQ(converged.state, State::Reconfiguring);
  EXPECT_FALSE(converged.state_reason);
  EXPECT_EQ(converged.reconfiguration->phase, Phase::RaisingReplication);
  EXPECT_EQ(converged.reconfiguration->nodes, checkpoints);
  // The retarget put the deployment back into reconfiguring, so a second one has no failure to
  // correct.
  expect_refused(converged, retarget("hash-3", "hash-4", corrected, OP3),
                 "only a failed Dorvad reconfiguration can be retargeted");
  // The raise is confirmed before the commit, and it is the commit that brings the corrected hash
  // into force.
  ASSERT_TRUE(converged.complete_reconfiguration_replication(OP2, 5, at(9)));
  ASSERT_TRUE(converged.commit_reconfiguration(OP2, at(10)));
  EXPECT_EQ(converged.plan_hash, "hash-3");
  EXPECT_EQ(converged.replication, 5u);
}

TEST(DorvadViews, ProjectWithoutSecrets) {
  // Six steps put the scale-down past both the fence and the boundary, so both flags of the view
  // must be set.
  auto d = retiring(6);
  auto view = DorvadDeploymentView::from(d);
  ASSERT_TRUE(view.reconfiguration && view.reconfiguration->scale_down);
  EXPECT_EQ(view.reconfiguration->source_member_count, 5u);
  EXPECT_EQ(view.reconfiguration->target_member_count, 4u);
  EXPECT_TRUE(view.reconfiguration->scale_down->one_way);
  EXPECT_TRUE(view.reconfiguration->scale_down->writes_fenced);
  EXPECT_TRUE(view.node_statuses.empty());
  EXPECT_FALSE(view.apply_disposition || view.fdb_ha_evidence);
  // The word must be missing even as a field name. The view tells that the step is one-way without
  // giving the time it became so.
  const auto json = record::to_json(view);
  EXPECT_EQ(json.find("secret"), std::string::npos);
  EXPECT_EQ(json.find("irreversible_at"), std::string::npos);

  const auto up = DorvadDeploymentView::from(growing(5));
  EXPECT_FALSE(up.reconfiguration->scale_down);
  EXPECT_FALSE(DorvadDeploymentView::from(active()).reconfiguration);

  // Both observer lists may be left out of the text and then read as empty.
  auto read = record::from_json<DorvadScaleDownView>(
      R"({"retiring_node_id":5,"writes_fenced":false,"one_way":false})");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->drain_observers.empty() && read->membership_removed_observers.empty());

  const auto schema = record::schema_of<DorvadDeploymentView>(record::SchemaSettings::data_model());
  // Fixes the size of the view's schema, so adding a field or making one required means updating
  // these counts. 12 of the 26 may be left out.
  EXPECT_EQ(schema["properties"].members().size(), 26u);
  EXPECT_EQ(schema["required"].elements().size(), 14u);
  EXPECT_EQ(schema["properties"]["allow_insecure_s3_endpoint"]["default"], record::Value(false));
}

TEST(DorvadViews, ReaderTexts) {
  // A payload of the wrong type must name the variant, not just the enclosing type.
  EXPECT_NE(record::from_json<DorvadScaleDownUpdate>(R"({"drain_converged":"x"})")
                .error()
                .message()
                .find("expected struct variant DorvadScaleDownUpdate::DrainConverged"),
            std::string::npos);
  EXPECT_NE(record::from_json<DorvadDeploymentView>(R"("x")").error().message().find(
                "struct DorvadDeploymentView"),
            std::string::npos);
  // A variant with fields is written as an object keyed by its name, one without fields as a bare
  // string.
  EXPECT_EQ(record::to_json(DorvadScaleDownUpdate{U::DrainConverged{{1, 2}}}),
            R"({"drain_converged":{"observers":[1,2]}})");
  EXPECT_EQ(record::to_json(DorvadScaleDownUpdate{U::WriteFenced{}}), R"("write_fenced")");
}

}  // namespace
}  // namespace corvel::store
