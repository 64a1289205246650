// The steps of a scale-up through the store: each member added, admitted and converged in order,
// the replication raised, a failed raise retargeted; and a replacement given up.
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/mem/dorvad/tests/dorvad_fixture.hpp"

namespace corvel::store::mem {
namespace {

using State = DorvadDeploymentState;
using Phase = DorvadReconfigurationPhase;

// The nodes keep the order of the IDs and carry plan data only; no infra zone is set on them.
DorvadTopologySnapshot members(uint32_t replication, std::initializer_list<uint32_t> ids) {
  DorvadTopologySnapshot target{.replication = replication};
  for (const auto n : ids) target.nodes.push_back(member(n));
  return target;
}

class DorvadReconfiguration : public DorvadTest {
 protected:
  /// Three members at 3, pinned to grow to five at `replication` under `OP`.
  Uuid growing(uint32_t replication) {
    // The founding deployment has three members at replication 3, so a target of 5 asks for a
    // raise while a target of 3 only adds members.
    const DorvadDeployment start = deployed();
    // Planning yields a progress record from the deployment and the target; the store learns of it
    // only through the begin call below.
    const auto progress = DorvadReconfigurationProgress::plan_scale_up(
        start, OP, "hash-2", members(replication, {1, 2, 3, 4, 5}), at(3));
    EXPECT_TRUE(progress) << progress.error().message();
    // "hash-1" is the plan the deployment was created with, and "hash-2" is pinned in the progress
    // until the commit.
    EXPECT_TRUE(dorvad().begin_dorvad_reconfiguration(start.id, "hash-1", *progress, at(3)));
    return start.id;
  }
  /// Member `n` provisioned, admitted and converged.
  void converge(const Uuid& id, uint32_t n, int t) {
    // The three steps take the times t, t + 1 and t + 2, so calls for successive members have to
    // be at least three apart to keep time rising. A failed ASSERT leaves only this helper, and
    // the calling test goes on.
    auto& s = dorvad();
    // No infra zone row is seeded for the new member; the step accepts the zone ID as it is given.
    ASSERT_TRUE(s.begin_dorvad_reconfiguration_node(id, OP, n, zone_of(n), nth(300 + n), at(t)));
    ASSERT_TRUE(s.mark_dorvad_reconfiguration_node_admitting(id, OP, n, at(t + 1)));
    ASSERT_TRUE(s.complete_dorvad_reconfiguration_node(id, OP, n, at(t + 2)));
  }

  // Two distinct operation IDs: the first owns the change that growing() begins, the second serves
  // as a stranger to it or as its successor.
  const Uuid OP = nth(50), OP2 = nth(51);
};

// Walks a growth from three members at 3 to five members at 5, trying the wrong step before the
// right one at each stage.
TEST_F(DorvadReconfiguration, MembersJoinInOrderAndTheReplicationRisesToItsTarget) {
  const Uuid id = growing(5);
  auto& s = dorvad();
  // Each row holds a step as a callable, so nothing runs until the loop below reaches it. Apart
  // from the one thing its label names, a row uses fitting arguments, which ties the refusal to
  // that cause.
  const struct {
    std::string what;
    std::function<Result<DorvadDeployment>()> step;
    std::string refusal;
  } early[] = {
      {"a later member first",
       [&] { return s.begin_dorvad_reconfiguration_node(id, OP, 5, zone_of(5), nth(305), at(4)); },
       "conflict: Dorvad reconfiguration must advance node 4 before node 5"},
      {"another operation",
       [&] { return s.begin_dorvad_reconfiguration_node(id, OP2, 4, zone_of(4), nth(304), at(4)); },
       "conflict: stale Dorvad reconfiguration operation"},
      {"admitted before it is provisioned",
       [&] { return s.mark_dorvad_reconfiguration_node_admitting(id, OP, 4, at(4)); },
       "conflict: Dorvad reconfiguration node 4 is not provisioned"},
      {"converged before it is provisioned",
       [&] { return s.complete_dorvad_reconfiguration_node(id, OP, 4, at(4)); },
       "conflict: Dorvad reconfiguration node 4 has no zone checkpoint"},
      {"the replication before the members",
       [&] { return s.complete_dorvad_reconfiguration_replication(id, OP, 5, at(4)); },
       "conflict: replication cannot change before every added member converges"},
      {"an unknown deployment",
       [&] {
         // Everything but the deployment ID would suit the next step, so the answer comes from the
         // lookup alone.
         return s.begin_dorvad_reconfiguration_node(nth(99), OP, 4, zone_of(4), nth(304), at(4));
       },
       "not found"},
  };
  // Since a refusal must leave the store as it was, every row meets the same freshly begun change
  // and the order of the rows does not matter.
  for (const auto& c : early) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(c.step()), c.refusal) << c.what);
  }

  converge(id, 4, 5);
  // A converged member's steps are accepted again without a change.
  const Inner after_four = store.snapshot();
  // The repeats carry the later time at(8), yet the snapshot stays equal, so a repeat must not
  // refresh a timestamp either. Marking the member as admitting must not take it back from
  // converged.
  ASSERT_TRUE(s.complete_dorvad_reconfiguration_node(id, OP, 4, at(8)));
  ASSERT_TRUE(s.mark_dorvad_reconfiguration_node_admitting(id, OP, 4, at(8)));
  EXPECT_TRUE(store.snapshot() == after_four);
  // Member 4 used the times 5 to 7 and the repeats 8, so member 5 runs from 9 to 11 and the raise
  // follows at 12.
  converge(id, 5, 9);
  const DorvadDeployment joined = s.get_dorvad_deployment(id).take();
  EXPECT_EQ(joined.nodes.size(), 5U);
  // Member 5 was added last and sits at index 4, with the zone given when its step began.
  EXPECT_EQ(joined.nodes[4].infra_zone_id, zone_of(5));
  // No call asks for this phase: it is reached once the last added member has converged.
  EXPECT_EQ(joined.reconfiguration->phase, Phase::RaisingReplication);

  // 3 is the factor already in force and 7 overshoots; the pinned 5 is the one value accepted.
  for (const uint32_t wrong : {3U, 7U}) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(s.complete_dorvad_reconfiguration_replication(id, OP, wrong, at(12))),
                  "conflict: replication must advance exactly to the pinned target"));
  }
  // The factor is right here, so the refusal comes from the operation ID alone.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(s.complete_dorvad_reconfiguration_replication(id, OP2, 5, at(12))),
                "conflict: stale Dorvad reconfiguration operation"));
  // The deployment shows the new factor as soon as this step completes, before the commit.
  EXPECT_EQ(s.complete_dorvad_reconfiguration_replication(id, OP, 5, at(12)).take().replication,
            5U);
  // The commit moves the pinned hash onto the deployment, so "hash-2" replaces "hash-1".
  const DorvadDeployment committed = s.commit_dorvad_reconfiguration(id, OP, at(13)).take();
  EXPECT_EQ(committed.state, State::Active);
  EXPECT_EQ(committed.plan_hash, "hash-2");
  EXPECT_EQ(committed.replication, 5U);
}

// The change is first pinned at replication 3, its present value, then fails after both members
// have joined and is corrected to 5.
TEST_F(DorvadReconfiguration, AFailedRaiseIsRetargetedUnderANewOperation) {
  const Uuid id = growing(3);
  auto& s = dorvad();
  // The two members take the times 4 to 6 and 7 to 9, which leaves 10 for the failure and 11 for
  // the correction.
  converge(id, 4, 4);
  converge(id, 5, 7);
  // Member list and time are fixed here, so a case can vary only the hash it corrects, the new
  // hash, the factor and the operation.
  const auto retarget = [&](std::string_view failed, std::string hash, uint32_t replication,
                            const Uuid& op) {
    return s.retarget_failed_dorvad_reconfiguration_replication(
        id, failed, std::move(hash), members(replication, {1, 2, 3, 4, 5}), op, at(11));
  };
  // These are the very arguments accepted further down, so the only thing wrong now is that the
  // change has not failed yet.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(retarget("hash-2", "hash-3", 5, OP2)),
                                    "conflict: only a failed Dorvad reconfiguration can be "
                                    "retargeted"));
  ASSERT_TRUE(
      s.fail_dorvad_reconfiguration(id, OP, std::nullopt, "replication step failed", at(10)));

  // Each row spoils one argument of the good call: the operation ID is reused, "hash-0" is not the
  // pinned hash, "hash-1" is the plan already in force, or a factor of 3 does not rise above the
  // present 3.
  const struct {
    std::string failed, hash;
    uint32_t replication;
    Uuid op;
    std::string refusal;
  } cases[] = {
      {"hash-2", "hash-3", 5, OP,
       "conflict: Dorvad reconfiguration correction requires a new operation ID"},
      {"hash-0", "hash-3", 5, OP2,
       "conflict: Dorvad reconfiguration correction does not match the pinned target"},
      {"hash-2", "hash-1", 5, OP2,
       "conflict: corrected Dorvad target must use a new non-empty plan hash"},
      {"hash-2", "hash-3", 3, OP2,
       "conflict: corrected Dorvad replication must increase the effective factor"},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(
        store, EXPECT_EQ(store_text(retarget(c.failed, c.hash, c.replication, c.op)), c.refusal));
  }
  EXPECT_EQ(store_text(s.retarget_failed_dorvad_reconfiguration_replication(
                nth(99), "hash-2", "hash-3", members(5, {1, 2, 3, 4, 5}), OP2, at(11))),
            "not found");

  // The correction returns to the raise itself, so members 4 and 5 need not converge a second
  // time.
  const DorvadDeployment retargeted = retarget("hash-2", "hash-3", 5, OP2).take();
  EXPECT_EQ(retargeted.state, State::Reconfiguring);
  EXPECT_EQ(retargeted.reconfiguration->phase, Phase::RaisingReplication);
  // From here on the steps are taken under the new operation ID.
  ASSERT_TRUE(s.complete_dorvad_reconfiguration_replication(id, OP2, 5, at(12)));
  const DorvadDeployment committed = s.commit_dorvad_reconfiguration(id, OP2, at(13)).take();
  // The corrected hash is what gets committed; "hash-2" never becomes the deployment's plan.
  EXPECT_EQ(committed.plan_hash, "hash-3");
  EXPECT_EQ(committed.replication, 5U);
}

// Covers giving up before a replacement starts, while one is under way, and again once it is gone.
TEST_F(DorvadReconfiguration, AReplacementGivenUpLeavesTheMembersAsTheyWere) {
  const DorvadDeployment start = deployed();
  auto& s = dorvad();
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.abort_dorvad_replacement(start.id, at(3))),
                                    "conflict: Dorvad replacement is not in progress"));
  EXPECT_EQ(store_text(s.abort_dorvad_replacement(nth(99), at(3))), "not found");
  const auto replacement = member(4);
  // Member 4 is to take over from member 2, with its CN and addresses copied from the same helper
  // that builds ordinary members.
  ASSERT_TRUE(s.begin_dorvad_replacement(start.id,
                                         {.retiring_node_id = 2,
                                          .replacement_node_id = 4,
                                          .replacement_cn_uuid = replacement.cn_uuid,
                                          .replacement_rack = "r4",
                                          .replacement_control_ip = replacement.control_ip,
                                          .replacement_peer_ip = replacement.peer_ip},
                                         at(3)));
  // The flag reports the replacement as converged, so the abort below shows that even then it can
  // be given up, as long as it has not been completed.
  ASSERT_TRUE(s.update_dorvad_replacement_progress(start.id, zone_of(4), nth(304), true, at(4)));
  const DorvadDeployment aborted = s.abort_dorvad_replacement(start.id, at(5)).take();
  EXPECT_EQ(aborted.state, State::Active);
  EXPECT_EQ(aborted.state_changed_at, at(5));
  EXPECT_FALSE(aborted.replacement);
  // The whole node list is compared, which shows that beginning and advancing a replacement leave
  // the members alone until it is completed.
  EXPECT_EQ(aborted.nodes, start.nodes);
  // Giving up is not repeatable: with the replacement cleared, a second call is refused.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.abort_dorvad_replacement(start.id, at(6))),
                                    "conflict: Dorvad replacement is not in progress"));
}

}  // namespace
}  // namespace corvel::store::mem
