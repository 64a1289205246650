/*
 * Tests the provisioning job queue of the in-memory store, from enqueueing through claiming to
 * completion or failure, and what completing a delete does to an infra zone. Jobs take their seq
 * from a shared counter, and claims go to the lowest seq that the claimant may take. Time comes
 * from a manual clock that the tests move themselves, so timestamps can be compared exactly. Zones
 * and edge values of the counter are seeded straight into the state, while injected faults check
 * which hooks a call consults. The last test runs an enqueuer against several claimers on real
 * threads.
 */
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// The filter for claims that should be limited by node and order alone.
bool any_kind(const JobKind&) {
  return true;
}

// The helpers unwrap results with value(), so an unexpected error ends the test at the call. Tests
// that expect a refusal call jobs() directly.
class JobQueue : public testing::Test {
 protected:
  ProvisioningJob enqueue(std::optional<Uuid> cn = std::nullopt, JobKind kind = JobKind::Start{}) {
    return jobs().enqueue_job(NewJob{.kind = std::move(kind), .target_cn_uuid = cn}).value();
  }
  ProvisioningJob claim(std::string_view claimant, std::optional<Uuid> cn = std::nullopt) {
    // The first value() unwraps the store's result and the second the optional job, so this helper
    // is for queues known to hold a claimable job.
    return jobs().claim_next_job_of(claimant, cn, any_kind).value().value();
  }
  ProvisioningJob job(const Uuid& id) { return jobs().get_job(id).value(); }
  JobStore& jobs() { return store.jobs(); }

  ManualClock clock{Time::from_unix(1'700'000'000)};
  // Built from the clock, so it must be declared after it.
  MemStore store{clock, random_bytes, {.checked = true}};
  const Uuid cn_a = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001").value();
  const Uuid cn_b = Uuid::parse("bbbbbbbb-0000-4000-8000-000000000002").value();
};

TEST_F(JobQueue, EnqueueNumbersJobsAndReplacesUnderTheSameId) {
  const auto first = enqueue();
  EXPECT_EQ(first.seq, 0U);
  EXPECT_TRUE(first.status.is<JobStatus::Pending>());
  EXPECT_EQ(first.created_at, clock.now());
  // The counter holds the next seq to hand out, not the last one used.
  EXPECT_EQ(jobs().job_queue_seq().value(), 1U);
  EXPECT_EQ(job(first.id), first);

  // Claimed first, so that the checks below can show that enqueueing again under the same id drops
  // the claim.
  claim("agent");
  const auto again = jobs().enqueue_job_with_id(first.id, NewJob{.kind = JobKind::Stop{}}).value();
  EXPECT_EQ(again.seq, 1U);
  EXPECT_EQ(job(first.id), again);
  EXPECT_EQ(job(first.id).claimed_by, std::nullopt);
  // Still one job: the new one took the old one's place and was not added beside it.
  EXPECT_EQ(jobs().list_recent_jobs(10).value().size(), 1U);
}

TEST_F(JobQueue, AnExhaustedCounterRefusesAndWakesNobody) {
  store.seed(
      [](Inner& inner) { inner.control->job_queue_seq = std::numeric_limits<uint64_t>::max(); });
  const uint64_t ticket = store.frame().wake.job_enqueued.ticket();
  const auto refused = jobs().enqueue_job(NewJob{.kind = JobKind::Start{}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(store_text(refused.error()),
            "store backend error: job seq overflow (operationally unreachable)");
  // An unchanged ticket shows that the refused enqueue signalled no waiting claimer.
  EXPECT_EQ(store.frame().wake.job_enqueued.ticket(), ticket);
  EXPECT_EQ(jobs().job_queue_seq().value(), std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(jobs().list_recent_jobs(10).value().empty());
}

TEST_F(JobQueue, AClaimTakesTheOldestJobItsNodeMayTake) {
  struct Case {
    std::optional<Uuid> cn;
    uint64_t seq;
  };
  // The job bound to cn_a gets seq 5 and the unbound one seq 6. A claimant without a node skips
  // the bound job and gets 6, cn_a gets the older 5, and cn_b may take only the unbound 6.
  for (const auto& [cn, seq] : {Case{std::nullopt, 6}, Case{cn_a, 5}, Case{cn_b, 6}}) {
    // A claim changes the queue, so each case starts with its own store.
    MemStore fresh{clock, random_bytes, {.checked = true}};
    fresh.seed([](Inner& inner) { inner.control->job_queue_seq = 5; });
    fresh.jobs().enqueue_job(NewJob{.kind = JobKind::Start{}, .target_cn_uuid = cn_a}).value();
    fresh.jobs().enqueue_job(NewJob{.kind = JobKind::Start{}}).value();
    const auto claimed = fresh.jobs().claim_next_job_of("agent", cn, any_kind).value().value();
    EXPECT_EQ(claimed.seq, seq);
    EXPECT_TRUE(claimed.status.is<JobStatus::InProgress>());
    EXPECT_EQ(claimed.claimed_by, "agent");
    EXPECT_EQ(claimed.claimed_at, clock.now());
  }
}

TEST_F(JobQueue, AClaimThatMatchesNothingChangesNothing) {
  const auto queued = enqueue();
  const auto none =
      jobs().claim_next_job_of("agent", std::nullopt, [](const JobKind&) { return false; });
  // Finding no match is a success with an empty optional, not an error.
  EXPECT_EQ(none.value(), std::nullopt);
  EXPECT_EQ(job(queued.id), queued);

  EXPECT_EQ(claim("agent").id, queued.id);
  // The one job is now in progress and is not handed out a second time.
  EXPECT_EQ(jobs().claim_next_job_of("agent", std::nullopt, any_kind).value(), std::nullopt);
}

TEST_F(JobQueue, CompleteEndsAPendingOrClaimedJobOnce) {
  const auto unclaimed = enqueue();
  clock.sleep(1s);
  // Without an error the job completes, even though nobody claimed it, and claimed_at stays empty.
  const auto completed = jobs().complete_job(unclaimed.id, std::nullopt, std::nullopt).value();
  EXPECT_TRUE(completed.status.is<JobStatus::Completed>());
  EXPECT_EQ(completed.completed_at, clock.now());
  EXPECT_EQ(completed.claimed_at, std::nullopt);

  clock.sleep(1s);
  // Refused although it carries an error this time: a finished job keeps its first outcome, as the
  // comparison below shows.
  const auto twice = jobs().complete_job(unclaimed.id, "late", std::nullopt);
  EXPECT_EQ(store_text(twice.error()),
            fmt::format("conflict: job {} is already terminal (Completed)", unclaimed.id));
  EXPECT_EQ(job(unclaimed.id), completed);

  enqueue();
  const auto claimed = claim("agent");
  const auto result = record::from_json(R"({"exit": 3})").value();
  // An error makes the same call end the job as Failed. The result is stored with it, and the
  // claimant stays on record.
  const auto failed = jobs().complete_job(claimed.id, "disk full", result).value();
  EXPECT_EQ(failed.status.get_if<JobStatus::Failed>()->reason, "disk full");
  EXPECT_EQ(failed.result, result);
  EXPECT_EQ(failed.claimed_by, "agent");

  EXPECT_TRUE(jobs()
                  .complete_job(cn_a, std::nullopt, std::nullopt)
                  .error()
                  .find<StoreError>()
                  ->is<StoreError::NotFound>());
}

// Adds zones to the queue fixture. They all share the alias dns0, so a test can follow which zone
// the alias index names.
class ZoneDelete : public JobQueue {
 protected:
  void add_zone(InfraZoneState state, const Uuid& id) {
    store.seed([&](Inner& inner) {
      // Inside the lambda a failed assertion leaves only the lambda, and the test itself carries
      // on.
      ASSERT_TRUE(
          inner.infra->infra_zones.put(id, InfraZone{.id = id, .alias = "dns0", .state = state}));
    });
  }
  InfraZone stored_zone() {
    // Copied out, so the tests compare a snapshot and hold no reference into the store's state.
    InfraZone copy;
    store.inspect([&](const Inner& inner) { copy = *inner.infra->infra_zones.find(zone); });
    return copy;
  }
  // Reads the index, not the zones, and gives an empty optional when no zone holds the alias.
  std::optional<Uuid> alias() {
    std::optional<Uuid> owner;
    store.inspect([&](const Inner& inner) {
      if (const Uuid* found = inner.infra->infra_zones.infra_zone_by_alias.find("dns0"))
        owner = *found;
    });
    return owner;
  }

  const Uuid zone = Uuid::parse("cccccccc-0000-4000-8000-000000000003").value();
};

TEST_F(ZoneDelete, AZoneInAnUnknownStateIsNotDestroyed) {
  add_zone(InfraZoneState::Unknown, zone);
  const auto queued = enqueue(std::nullopt, JobKind::Delete{.instance_id = zone});
  // Completing without an error would destroy the zone. Its state is unknown, so the call is
  // refused and the job stays pending as it was.
  const auto refused = jobs().complete_job(queued.id, std::nullopt, std::nullopt);
  EXPECT_EQ(
      store_text(refused.error()),
      fmt::format("conflict: cannot complete infra zone delete for {}: unknown lifecycle state",
                  zone));
  EXPECT_EQ(job(queued.id), queued);

  // Completing with an error only fails the job. The zone is not touched, so its unknown state is
  // no obstacle.
  EXPECT_TRUE(jobs().complete_job(queued.id, "gave up", std::nullopt));
  EXPECT_EQ(stored_zone().state, InfraZoneState::Unknown);
  EXPECT_EQ(alias(), zone);
}

TEST_F(ZoneDelete, CompletingTheDeleteDestroysTheZoneAndFreesItsAlias) {
  add_zone(InfraZoneState::Active, zone);
  clock.sleep(1s);
  const auto queued = enqueue(std::nullopt, JobKind::Delete{.instance_id = zone});
  const auto done = jobs().complete_job(queued.id, std::nullopt, std::nullopt).value();
  EXPECT_TRUE(done.status.is<JobStatus::Completed>());
  EXPECT_EQ(stored_zone().state, InfraZoneState::Destroyed);
  // The zone is stamped with the same time as the completed job.
  EXPECT_EQ(stored_zone().updated_at, done.completed_at);
  EXPECT_EQ(alias(), std::nullopt);
}

TEST_F(ZoneDelete, AnAliasThatNamesAnotherZoneStays) {
  // The zone was destroyed once and another zone took its alias; a second delete of it completes.
  add_zone(InfraZoneState::Destroyed, zone);
  // This put succeeds although both zones carry dns0, because a destroyed zone does not hold its
  // alias.
  add_zone(InfraZoneState::Active, cn_a);
  const auto queued = enqueue(std::nullopt, JobKind::Delete{.instance_id = zone});
  EXPECT_TRUE(jobs().complete_job(queued.id, std::nullopt, std::nullopt));
  EXPECT_EQ(stored_zone().state, InfraZoneState::Destroyed);
  // The alias may be freed only while it names the zone being deleted. Removing it by name alone
  // would take it from the live zone.
  EXPECT_EQ(alias(), cn_a);
}

TEST_F(ZoneDelete, TheAliasIndexRefusesASecondLiveZoneAndFollowsADestroyedOne) {
  add_zone(InfraZoneState::Active, zone);
  store.seed([&](Inner& inner) {
    // The refusal comes from the zone table's own put, so it holds for seeded state as well.
    EXPECT_EQ(store_text(inner.infra->infra_zones.put(
                  cn_a, InfraZone{.id = cn_a, .alias = "dns0", .state = InfraZoneState::Active})),
              "conflict: infra zone alias already in use: dns0");
  });
  EXPECT_EQ(alias(), zone);
}

TEST_F(JobQueue, FailPendingIsIdempotentForItsReasonAndRefusesAClaimedJob) {
  const auto pending = enqueue();
  // The completion time is the caller's, set ahead of the clock to show that the clock is not read
  // for it.
  const Time at = clock.now() + 5s;
  const auto failed = jobs().fail_pending_job(pending.id, "no agent", at).value();
  EXPECT_EQ(failed.status.get_if<JobStatus::Failed>()->reason, "no agent");
  EXPECT_EQ(failed.completed_at, at);
  // A repeat with the same reason returns the stored job, whose completed_at is still the first
  // time and not at + 1s.
  EXPECT_EQ(jobs().fail_pending_job(pending.id, "no agent", at + 1s).value(), failed);
  EXPECT_EQ(store_text(jobs().fail_pending_job(pending.id, "other", at).error()),
            fmt::format("conflict: job {} already failed: no agent", pending.id));

  enqueue();
  const auto claimed = claim("agent");
  // Once claimed, the job belongs to the agent, so this call may no longer fail it.
  EXPECT_EQ(store_text(jobs().fail_pending_job(claimed.id, "no agent", at).error()),
            fmt::format("conflict: job {} was claimed by an agent first", claimed.id));
  EXPECT_EQ(job(claimed.id), claimed);
}

TEST_F(JobQueue, FailPendingConsultsOnlyItsFaultHook) {
  const auto pending = enqueue();
  store.fail_next("fail_pending_job", 1);
  const uint64_t calls = store.store_calls();
  EXPECT_EQ(store_text(jobs().fail_pending_job(pending.id, "x", clock.now()).error()),
            "store backend error: injected fault in fail_pending_job");
  // The injected fault returns before the call is counted.
  EXPECT_EQ(store.store_calls(), calls);
  EXPECT_TRUE(job(pending.id).status.is<JobStatus::Pending>());

  // A commit-unknown is never consulted here, and stays armed.
  store.commit_unknown_next("fail_pending_job", 1);
  EXPECT_TRUE(jobs().fail_pending_job(pending.id, "x", clock.now()));
  // Asks the hook directly: an answer proves that the successful call above did not use up the
  // armed fault.
  EXPECT_NE(store.frame().hooks().landed_fault("fail_pending_job"), std::nullopt);
}

TEST_F(JobQueue, GetJobFailsExactlyTheArmedCalls) {
  const auto queued = enqueue();
  const uint64_t calls = store.store_calls();
  // Arms two failures, so the third read goes through. Only that one raises the call count.
  store.fail_next("get_job", 2);
  EXPECT_FALSE(jobs().get_job(queued.id));
  EXPECT_FALSE(jobs().get_job(queued.id));
  EXPECT_EQ(store.store_calls(), calls);
  EXPECT_EQ(job(queued.id), queued);
  EXPECT_EQ(store.store_calls(), calls + 1);
  EXPECT_TRUE(jobs().get_job(cn_a).error().find<StoreError>()->is<StoreError::NotFound>());
}

TEST_F(JobQueue, RecentJobsAreNewestFirst) {
  const auto a = enqueue();
  const auto b = enqueue();  // the same created_at: the higher seq first
  clock.sleep(1s);
  const auto c = enqueue();
  const auto ids = [&](size_t limit) {
    std::vector<Uuid> listed;
    for (const auto& job : jobs().list_recent_jobs(limit).value()) listed.push_back(job.id);
    return listed;
  };
  // Sorted by creation time and then by seq, both descending: c was made a second later, and b has
  // seq 1 against 0 for a.
  EXPECT_EQ(ids(10), (std::vector{c.id, b.id, a.id}));
  EXPECT_EQ(ids(2), (std::vector{c.id, b.id}));
  // A limit of 0 lists nothing here.
  EXPECT_TRUE(ids(0).empty());
}

TEST_F(JobQueue, PendingJobsFromASeqInSeqOrder) {
  std::vector<ProvisioningJob> queued;
  // Gives seqs 0 to 3, with seq 2 bound to cn_a.
  for (int i = 0; i < 4; ++i)
    queued.push_back(enqueue(i == 2 ? std::optional(cn_a) : std::nullopt));
  claim("agent");  // seq 0
  const auto seqs = [&](uint64_t from, size_t limit) {
    std::vector<uint64_t> listed;
    for (const auto& ref : jobs().pending_jobs_from(from, limit).value()) listed.push_back(ref.seq);
    return listed;
  };
  // The claimed seq 0 is gone, while seq 2 is listed although it is bound to a node: the listing
  // does not filter by target.
  EXPECT_EQ(seqs(0, 10), (std::vector<uint64_t>{1, 2, 3}));
  // The starting seq is included.
  EXPECT_EQ(seqs(2, 10), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(seqs(1, 1), (std::vector<uint64_t>{1}));
  EXPECT_TRUE(seqs(0, 0).empty());
  const auto ref = jobs().pending_jobs_from(2, 1).value().at(0);
  EXPECT_EQ(ref.id, queued[2].id);
  EXPECT_EQ(ref.target_cn_uuid, cn_a);
}

TEST_F(JobQueue, StaleClaimsAreStrictlyOlderAndRenewalsMoveThem) {
  enqueue();
  enqueue();
  enqueue();
  // All three claims happen at the same clock time and differ only in job and claimant.
  const auto mine = claim("agent");
  const auto other = claim("agent");
  const auto theirs = claim("another");
  const Time claimed = mine.claimed_at.value();
  // A claim made exactly at the cutoff is not stale, but one nanosecond later all three are.
  EXPECT_TRUE(jobs().list_stale_claims(claimed).value().empty());
  EXPECT_EQ(jobs().list_stale_claims(claimed + 1ns).value().size(), 3U);

  const Time later = claimed + 1min;
  // An empty list renews nothing, whereas no list at all, further down, means all claims of the
  // claimant.
  EXPECT_EQ(jobs().renew_cn_claims("agent", std::vector<Uuid>{}, later).value(), 0U);
  // Two ids are given but one is renewed, because the other job is held by another claimant.
  EXPECT_EQ(jobs().renew_cn_claims("agent", std::vector{mine.id, theirs.id}, later).value(), 1U);
  EXPECT_EQ(job(mine.id).claimed_at, later);
  EXPECT_EQ(job(theirs.id).claimed_at, claimed);
  // Counts mine again, though it already has this time, together with other.
  EXPECT_EQ(jobs().renew_cn_claims("agent", std::nullopt, later).value(), 2U);
  EXPECT_EQ(job(other.id).claimed_at, later);
  // Only the claim of the other claimant still has its old time.
  EXPECT_EQ(jobs().list_stale_claims(claimed + 1ns).value().size(), 1U);
}

// One thread enqueues while three claim, so claims race both with each other and with new jobs.
TEST_F(JobQueue, ConcurrentClaimersNeverShareAJob) {
  constexpr int JOBS = 400;
  std::mutex mutex;
  std::set<Uuid> claimed;
  int claims = 0;
  std::vector<std::thread> workers;
  workers.emplace_back([&] {
    for (int i = 0; i < JOBS; ++i) enqueue();
  });
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      while (true) {
        {
          // Held only to read the counter and let go before the store is called. Otherwise the
          // claimers would take turns and never race.
          const std::scoped_lock lock(mutex);
          if (claims == JOBS) return;
        }
        const auto job = jobs().claim_next_job_of("agent", std::nullopt, any_kind).value();
        // An empty queue may just mean that the enqueuer is behind, so the worker tries again and
        // stops by the count alone.
        if (!job) continue;
        const std::scoped_lock lock(mutex);
        // The insert fails if another worker was already given the same job.
        EXPECT_TRUE(claimed.insert(job->id).second);
        ++claims;
      }
    });
  }
  // The set is read without the lock below, so the workers must have ended first.
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(claimed.size(), size_t{JOBS});
}

}  // namespace
}  // namespace corvel::store::mem
