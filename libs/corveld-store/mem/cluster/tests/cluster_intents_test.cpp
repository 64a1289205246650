// The cluster intent: its bootstrap, proposals and their approval, and the fault domains and
// policy that both write, in the checked mode.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/cluster_store.hpp"
#include "corveld-store/mem/state/base.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Drives the cluster intent through the public store interface and looks into the state for what
// that interface does not show, such as the placements. One test follows a chain from bootstrap to
// approval and retry, the other collects refusals and checks that each leaves the state as it was.
// The fixture builds intents and proposals from a controlled clock, so whole records can be
// compared for equality. Ids come from small numbers: servers use 1 to 3, proposals start at 10.
Uuid id(uint8_t n) {
  return test_id(0x75, n);
}

const Uuid FOUNDER = id(1);
const Uuid CN_A = id(2);
const Uuid CN_B = id(3);

class ClusterIntents : public StoreTest {
 protected:
  ClusterStore& cluster() { return store.cluster(); }

  // Stamped with the clock's current time, so two calls are equal only while the clock stands
  // still.
  ClusterIntent genesis(std::string answers_hash = "h1") {
    return {.revision = 1,
            .answers_hash = std::move(answers_hash),
            .plan_hash = "p1",
            .founder_server_uuid = FOUNDER,
            .projected_cn_fault_domains =
                std::vector<CnFaultDomainAssignment>{{CN_A, "rack-1"}, {CN_B, "rack-2"}},
            .imported_at = clock.now()};
  }
  // The number sets the id, the plan hash and the proposal time, so a higher number is also a
  // later proposal. CN_A is listed twice on purpose and CN_B not at all, to show that the last
  // assignment wins and that unnamed nodes are left alone.
  ClusterIntentProposal proposal(uint8_t n, uint64_t base, std::string hash) {
    return {.id = id(n),
            .base_revision = base,
            .answers_hash = std::move(hash),
            .plan_hash = "plan-" + std::to_string(n),
            .projected_fault_tolerance = FaultTolerance::OneNode,
            .projected_cn_fault_domains = {{CN_A, "rack-9"}, {CN_A, "rack-10"}},
            .proposed_at = clock.now() + std::chrono::seconds(n)};
  }
  // Copies the row out of the inspection; a node without a placement makes at() throw and so fails
  // the test.
  CnPlacement placement(const Uuid& cn) {
    CnPlacement found;
    store.inspect([&](const Inner& inner) { found = inner.compute->cn_placements.at(cn); });
    return found;
  }
  std::optional<ControlPlanePolicy> policy() {
    return cluster().get_control_plane_policy().value();
  }
};

TEST_F(ClusterIntents, ABootstrapThenApprovalsMakeAChainOfRevisions) {
  // Before the bootstrap both reads are empty answers, while a proposal is an error.
  EXPECT_EQ(cluster().get_cluster_intent().value(), std::nullopt);
  EXPECT_EQ(cluster().get_cluster_intent_revision(1).value(), std::nullopt);
  EXPECT_EQ(store_text(cluster().create_cluster_intent_proposal(proposal(10, 1, "h2"))),
            "not found");

  // A node with a placement keeps its other settings; one without gets a fresh row.
  store.seed([](Inner& inner) {
    // The reserved flag is a setting the projection does not write, so it shows whether the
    // existing row was updated or replaced.
    CnPlacement reserved = CnPlacement::fresh(CN_A, Time::from_unix(1), "op");
    reserved.reserved = true;
    inner.compute->cn_placements.emplace(CN_A, reserved);
  });
  const ControlPlanePolicy none{.fault_tolerance = FaultTolerance::None, .updated_at = clock.now()};
  EXPECT_EQ(cluster().bootstrap_cluster_intent(genesis(), none).value(), genesis());
  EXPECT_EQ(cluster().get_cluster_intent().value(), genesis());
  // Saved before the clock moves: genesis() called after the sleep below would carry another
  // import time and no longer equal revision 1.
  const ClusterIntent first = genesis();
  EXPECT_EQ(policy(), none);
  // CN_A kept its flag and gained the domain, so its row was changed in place.
  EXPECT_TRUE(placement(CN_A).reserved);
  EXPECT_EQ(placement(CN_A).fault_domain, "rack-1");
  EXPECT_EQ(placement(CN_B).fault_domain, "rack-2");
  // CN_B had no row; the one made for it names the revision that wrote it.
  EXPECT_EQ(placement(CN_B).updated_by, "cluster-intent:1");
  EXPECT_TRUE(placement(CN_B).labels_split);

  // The same answers again change nothing, other answers are refused.
  ClusterIntent replanned = genesis();
  // Only the plan hash differs. The stored intent comes back with p1, which shows that the answers
  // hash alone decides.
  replanned.plan_hash = "other";
  // The empty policy passed here must not replace the stored one, which the unchanged check covers
  // too.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(cluster().bootstrap_cluster_intent(replanned, {}).value(), genesis()));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(cluster().bootstrap_cluster_intent(genesis("h9"), {})),
                             "conflict: cluster intent already bootstrapped with answers "
                             "hash h1"));

  // Two proposals on revision 1: the first approved wins, the second goes stale.
  cluster().create_cluster_intent_proposal(proposal(10, 1, "h2")).value();
  // Accepted although proposal 10 has the same base: creation compares with the active revision,
  // not with other proposals.
  cluster().create_cluster_intent_proposal(proposal(11, 1, "h3")).value();
  // Moves the clock so that the approval time can be told from the bootstrap time in the checks
  // below.
  clock.sleep(std::chrono::hours(1));
  const Time now = clock.now();
  const ClusterIntent second = cluster().approve_cluster_intent_proposal(id(10), now).value();
  EXPECT_EQ(second.revision, 2U);
  EXPECT_EQ(second.answers_hash, "h2");
  // The proposal names no founder; it is carried over from revision 1.
  EXPECT_EQ(second.founder_server_uuid, FOUNDER);
  EXPECT_EQ(second.imported_at, now);
  EXPECT_EQ(cluster().get_cluster_intent().value(), second);
  // The fault tolerance comes from the proposal and the time from the approval call.
  EXPECT_EQ(policy(),
            (ControlPlanePolicy{.fault_tolerance = FaultTolerance::OneNode, .updated_at = now}));
  EXPECT_EQ(placement(CN_A).fault_domain, "rack-10");  // the later assignment wins
  EXPECT_EQ(placement(CN_A).updated_at, now);
  EXPECT_EQ(placement(CN_B).fault_domain, "rack-2");  // not named: untouched

  // Proposal 11 was valid when created and went stale when revision 2 became active.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(cluster().approve_cluster_intent_proposal(id(11), now)),
                             "conflict: proposal base revision 1 is stale; active revision "
                             "is 2"));
  // Approving again answers the same revision and changes nothing.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(cluster().approve_cluster_intent_proposal(id(10), now).value(), second));

  // The approval is recorded on the proposal too, which is what the repeated approval above relied
  // on.
  const auto approved = cluster().get_cluster_intent_proposal(id(10)).value();
  EXPECT_EQ(approved->approved_revision, 2U);
  EXPECT_EQ(approved->approved_at, now);
  std::vector<uint64_t> revisions;
  for (const auto& intent : cluster().list_cluster_intent_revisions().value())
    revisions.push_back(intent.revision);
  EXPECT_EQ(revisions, (std::vector<uint64_t>{2, 1}));
  // Every stored revision is read by its number, the active one or not; another is none.
  EXPECT_EQ(cluster().get_cluster_intent_revision(1).value(), first);
  EXPECT_EQ(cluster().get_cluster_intent_revision(2).value(), second);
  // Zero lies below the first revision and 3 just above the last.
  for (const uint64_t absent : {0U, 3U})
    EXPECT_EQ(cluster().get_cluster_intent_revision(absent).value(), std::nullopt);
  std::vector<Uuid> proposals;
  for (const auto& listed : cluster().list_cluster_intent_proposals().value())
    proposals.push_back(listed.id);
  // Proposal 11 was proposed one second after 10, so it leads although it was never approved.
  EXPECT_EQ(proposals, (std::vector<Uuid>{id(11), id(10)}));  // newest proposed first
}

TEST_F(ClusterIntents, RefusalsChangeNothing) {
  cluster().bootstrap_cluster_intent(genesis(), {}).value();
  cluster().create_cluster_intent_proposal(proposal(10, 1, "h2")).value();
  // Creation does not look at the approval field, so a proposal that points to a missing revision
  // can be stored through the normal call.
  ClusterIntentProposal dangling = proposal(12, 1, "h4");
  dangling.approved_revision = 7;
  cluster().create_cluster_intent_proposal(dangling).value();

  // Each case holds a call and not its result, so that it runs inside the unchanged check below.
  const struct {
    std::function<std::string()> call;
    std::string text;
  } cases[] = {
      {[&] { return store_text(cluster().create_cluster_intent_proposal(proposal(10, 1, "h2"))); },
       "conflict: cluster intent proposal 75000000-0000-0000-0000-00000000000a already exists"},
      {[&] { return store_text(cluster().create_cluster_intent_proposal(proposal(13, 0, "h2"))); },
       "conflict: proposal base revision 0 is stale; active revision is 1"},
      {[&] { return store_text(cluster().approve_cluster_intent_proposal(id(99), clock.now())); },
       "not found"},
      {[&] { return store_text(cluster().approve_cluster_intent_proposal(id(12), clock.now())); },
       "store backend error: approved proposal 75000000-0000-0000-0000-00000000000c references "
       "missing "
       "revision 7"},
  };
  // The cases share one state and could run in any order, since a refused call must leave nothing
  // behind.
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(c.call(), c.text));
  }

  // The active revision at the last number cannot be followed.
  store.seed([&](Inner& inner) {
    // Planted directly in the state, as no practical number of approvals would get this far.
    ClusterIntent last = genesis();
    last.revision = UINT64_MAX;
    inner.infra->cluster_intents.emplace(UINT64_MAX, last);
    // The active number has to move as well; otherwise revision 1 would stay active and the
    // proposal below would be refused as stale.
    inner.infra->cluster_intent_revision = UINT64_MAX;
  });
  // Its base equals the active number, so it passes the stale check and the approval gets as far
  // as computing the next number.
  cluster().create_cluster_intent_proposal(proposal(14, UINT64_MAX, "h5")).value();
  // The number must not wrap round to 0: the approval fails before its first write.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(cluster().approve_cluster_intent_proposal(id(14), clock.now())),
                       "store backend error: cluster intent revision overflow"));
}

}  // namespace
}  // namespace corvel::store::mem
