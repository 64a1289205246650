// FoundationDB's records: the authority filled once (also when eight threads race for it),
// member bundles by version, the status queue, standing windows and their slots, and topology
// approvals consumed earliest expiry first.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/cluster_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using std::chrono::seconds;

// Checks the FoundationDB records through the ClusterStore interface of the store that the fixture
// holds. Ids come from id(), which puts n in the last byte behind a leading fd, and most times
// come from at(), so expiry is tested by passing a chosen moment instead of moving a clock. Within
// a test the calls build on each other: a slot consumed or an approval spent early decides what
// later lines expect. Calls that must have no effect are wrapped in EXPECT_UNCHANGED.
Uuid id(uint8_t n) {
  return test_id(0xfd, n);
}

class Fdb : public StoreTest {
 protected:
  ClusterStore& cluster() { return store.cluster(); }
  // Offsets count seconds from one fixed base, so at(59) and at(60) are one second apart whatever
  // the fixture's clock reads.
  Time at(int64_t second) { return Time::from_unix(1'700'000'000 + second); }
};

TEST_F(Fdb, EightRacingCandidatesStoreOneAuthorityThatAllGetBack) {
  EXPECT_EQ(cluster().get_fdb_ca().value(), std::nullopt);
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<FdbCaRecord> answers(8);
  std::vector<std::thread> threads;
  for (size_t n = 0; n < answers.size(); ++n) {
    // The index is captured by value because the loop goes on changing n while the threads run;
    // the rest is captured by reference and outlives the joins.
    threads.emplace_back([&, n] {
      // Each candidate carries a different certificate text, from ca-0 to ca-7, so equal answers
      // can only mean that one of them was kept for all.
      answers[n] = cluster()
                       .get_or_create_fdb_ca({.cert_pem = "ca-" + std::to_string(n),
                                              .key_pem = Secret("key"),
                                              .created_at = clock.now()})
                       .value();
    });
  }
  // The joins must come before the answers are read, since nothing else orders the threads' writes
  // before the comparisons.
  for (auto& thread : threads) thread.join();
  const FdbCaRecord stored = cluster().get_fdb_ca().value().value();
  for (const auto& answer : answers) EXPECT_EQ(answer, stored);
  EXPECT_EQ(cluster().get_or_create_fdb_ca({.cert_pem = "late"}).value(), stored);
}

TEST_F(Fdb, BundlesRiseByMemberAndStatusAnswersQueueFirst) {
  EXPECT_EQ(cluster().get_latest_fdb_member_bundle(id(1)).value(), std::nullopt);
  const NewCertificateBundle bundle{.names = {"fdb-1"}, .chain_pem = "chain"};
  const CertificateBundle first = cluster().put_fdb_member_bundle(id(1), bundle).value();
  EXPECT_EQ(first.version, 1U);
  EXPECT_EQ(first.zone, "fd000000-0000-0000-0000-000000000001");
  // Versions count per member: the second bundle for id(1) gets 2, while the first for id(2)
  // starts again at 1.
  EXPECT_EQ(cluster().put_fdb_member_bundle(id(1), bundle).value().version, 2U);
  EXPECT_EQ(cluster().put_fdb_member_bundle(id(2), bundle).value().version, 1U);
  EXPECT_EQ(cluster().get_latest_fdb_member_bundle(id(1)).value()->version, 2U);

  EXPECT_EQ(cluster().fdb_cluster_status().value(), std::nullopt);
  const FdbClusterStatus standing{.available = true};
  const FdbClusterStatus queued{.coordinators_total = 3};
  // The standing status is set before the queue is filled, yet the queued answers come out first.
  // A queued nullopt counts as an answer of its own, so the four reads give queued, nullopt,
  // standing and standing again.
  store.set_fdb_cluster_status(standing);
  store.queue_fdb_cluster_status(queued);
  store.queue_fdb_cluster_status(std::nullopt);
  EXPECT_EQ(cluster().fdb_cluster_status().value(), queued);
  EXPECT_EQ(cluster().fdb_cluster_status().value(), std::nullopt);
  EXPECT_EQ(cluster().fdb_cluster_status().value(), standing);
  EXPECT_EQ(cluster().fdb_cluster_status().value(), standing);
}

TEST_F(Fdb, AWindowGivesItsSlotsUntilItEndsAndAnOpenReplacesIt) {
  const FdbStandingApproval counted{.id = id(1),
                                    .operation = FdbTopologyOperation::Grow,
                                    .opened_at = at(100),  // after `now`: still gives slots
                                    .expires_at = at(60),
                                    .remaining_count = 2};
  cluster().open_fdb_standing_approval(counted).value();
  EXPECT_EQ(cluster()
                .try_consume_fdb_standing_slot(FdbTopologyOperation::Grow, at(0))
                .value()
                ->remaining_count,
            1U);
  EXPECT_EQ(cluster()
                .try_consume_fdb_standing_slot(FdbTopologyOperation::Grow, at(0))
                .value()
                ->remaining_count,
            0U);
  // With the count run down from 2 to 0 the window gives no more slots, though its time has not
  // ended and the record can still be read.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(cluster().try_consume_fdb_standing_slot(FdbTopologyOperation::Grow, at(0)).value(),
                std::nullopt));
  EXPECT_EQ(
      cluster().get_fdb_standing_approval(FdbTopologyOperation::Grow).value()->remaining_count, 0U);

  FdbStandingApproval unlimited = counted;
  unlimited.id = id(2);
  // A window without a count has no limit on slots, so the three consumes below each return the
  // record unaltered.
  unlimited.remaining_count.reset();
  // Opening under the same operation replaces the used-up window, id included, without closing it
  // first.
  cluster().open_fdb_standing_approval(unlimited).value();
  EXPECT_EQ(cluster().get_fdb_standing_approval(FdbTopologyOperation::Grow).value(), unlimited);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(cluster().try_consume_fdb_standing_slot(FdbTopologyOperation::Grow, at(59)).value(),
              unlimited);
  }
  EXPECT_EQ(cluster().try_consume_fdb_standing_slot(FdbTopologyOperation::Grow, at(60)).value(),
            std::nullopt);  // ends at its expiry
  // Windows are kept per operation, so the one open for Grow gives nothing to Decommission.
  EXPECT_EQ(
      cluster().try_consume_fdb_standing_slot(FdbTopologyOperation::Decommission, at(0)).value(),
      std::nullopt);
  // Closing an operation that has no open window succeeds.
  cluster().close_fdb_standing_approval(FdbTopologyOperation::Decommission).value();
  cluster().close_fdb_standing_approval(FdbTopologyOperation::Grow).value();
  EXPECT_EQ(cluster().get_fdb_standing_approval(FdbTopologyOperation::Grow).value(), std::nullopt);
}

TEST_F(Fdb, AConsumeTakesTheLiveMatchEndingFirst) {
  const auto approval = [&](uint8_t n, FdbTopologyOperation operation, std::string plan,
                            int64_t created, int64_t expires) {
    return FdbTopologyApproval{.id = id(n),
                               .operation = operation,
                               .plan_hash = std::move(plan),
                               .created_at = at(created),
                               .expires_at = at(expires)};
  };
  cluster()
      .create_fdb_topology_approval(approval(1, FdbTopologyOperation::Grow, "p", 10, 200))
      .value();
  cluster()
      .create_fdb_topology_approval(approval(2, FdbTopologyOperation::Grow, "p", 9, 100))
      .value();
  // Approvals 3 and 4 end sooner than 1 and 2 but must never be taken: one differs in the case of
  // its plan hash, the other in its operation.
  cluster()
      .create_fdb_topology_approval(approval(3, FdbTopologyOperation::Grow, "P", 11, 50))
      .value();
  cluster()
      .create_fdb_topology_approval(approval(4, FdbTopologyOperation::Decommission, "p", 12, 50))
      .value();
  FdbTopologyApproval spent = approval(5, FdbTopologyOperation::Grow, "p", 8, 20);
  // Matches in operation and plan but is already consumed when stored, so no consume may pick it.
  spent.consumed_at = at(1);
  cluster().create_fdb_topology_approval(spent).value();
  // The id alone decides the conflict, for the plan and the times here differ from the stored
  // approval.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(cluster().create_fdb_topology_approval(
                                        approval(5, FdbTopologyOperation::Grow, "q", 0, 1))),
                                    "conflict: approval fd000000-0000-0000-0000-000000000005 "
                                    "already exists"));

  std::vector<Uuid> listed;
  for (const auto& each : cluster().list_fdb_topology_approvals().value())
    listed.push_back(each.id);
  // Newest creation comes first, by offsets 12, 11, 10, 9 and 8, and the consumed approval is
  // still listed.
  EXPECT_EQ(listed, (std::vector<Uuid>{id(4), id(3), id(1), id(2), id(5)}));

  const auto consume = [&](int64_t now) {
    return cluster().consume_fdb_topology_approval(FdbTopologyOperation::Grow, "p", at(now), id(9));
  };
  EXPECT_EQ(consume(100).value()->id, id(1));  // the one ending at 100 has ended
  // At 99 the approval ending at 100 is still live, and it is the only unspent match left.
  const FdbTopologyApproval second = consume(99).value().value();
  EXPECT_EQ(second.id, id(2));
  EXPECT_EQ(second.consumed_at, at(99));
  EXPECT_EQ(second.consumed_by, id(9));
  // Approvals 1, 2 and 5 are spent and the others do not match, so even an early moment finds
  // nothing.
  EXPECT_UNCHANGED(store, EXPECT_EQ(consume(0).value(), std::nullopt));
}

}  // namespace
}  // namespace corvel::store::mem
