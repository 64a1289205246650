// Endpoint pushes and convergence records: the job each push queues, repeats, superseding, the
// job an agent holds, the rewrites a record allows, and the faults that both operations consult.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// The fixed bytes make the text form e9000000-0000-4000-0000-0000000000NN, with n in hexadecimal
// at the end. The refusal messages below spell such ids out, so id(10) appears there ending in 0a.
Uuid id(uint8_t n) {
  Uuid made;
  made.bytes[0] = 0xe9;
  made.bytes[6] = 0x40;
  made.bytes[15] = n;
  return made;
}

const Uuid ZONE = id(1);
const Uuid NODE = id(2);

class EndpointPushes : public StoreTest {
 protected:
  InfraStore& infra() { return store.infra(); }
  // The epoch number sets both the epoch id and push_value, so two calls with the same number and
  // url build the same push as long as the clock has not moved.
  EndpointPush push(uint8_t epoch, std::string url = "https://api") {
    return {.infra_zone_id = ZONE,
            .epoch = id(epoch),
            .metadata = {{"corveld:url", std::move(url)}},
            .restart_fmris = {"svc:/corvel/api"},
            .server_uuid = NODE,
            .pushed_at = clock.now(),
            .push_value = epoch};
  }
  std::optional<InfraZoneEndpointConvergence> record() {
    return infra().get_infra_zone_endpoint_convergence(ZONE).value();
  }
  ProvisioningJob job(const Uuid& job_id) { return store.jobs().get_job(job_id).value(); }
  // Puts the job in progress by editing the state directly, which stands in for an agent's claim.
  // The job must already be queued.
  void hold(const Uuid& job_id) {
    store.seed(
        [&](Inner& inner) { inner.control->jobs.at(job_id).status = JobStatus::InProgress{}; });
  }
};

TEST_F(EndpointPushes, APushQueuesItsJobAndSupersedesAnUnclaimedOne) {
  EXPECT_EQ(record(), std::nullopt);
  // The sequence is read before the push, so the waiter sees the new job whether it starts waiting
  // before or after the job is queued.
  const uint64_t seq = store.jobs().job_queue_seq().value();
  std::thread waiter([&] { EXPECT_GT(store.jobs().wait_job_enqueued(seq, 1h).value(), seq); });
  std::this_thread::sleep_for(10ms);
  const EndpointPushOutcome first =
      infra().push_infra_zone_endpoint_job(std::nullopt, push(10)).value();
  waiter.join();
  EXPECT_EQ(first.superseded, std::nullopt);
  // The job id is derived from the epoch and the zone, so a caller can compute it. It also means
  // that an epoch used twice for one zone leads to the same job id.
  EXPECT_EQ(first.record.job_id, endpoint_job_id(id(10), ZONE));
  EXPECT_FALSE(first.record.converged);
  EXPECT_EQ(record(), first.record);
  const ProvisioningJob queued = job(first.record.job_id);
  EXPECT_TRUE(queued.status.is<JobStatus::Pending>());
  EXPECT_EQ(queued.target_cn_uuid, NODE);
  EXPECT_EQ(queued.created_at, clock.now());
  EXPECT_EQ(queued.kind.get_if<JobKind::UpdateInfraZoneMetadata>()->set_customer_metadata,
            push(10).metadata);

  // The same push again is answered from the record; another text under its epoch is refused.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(infra().push_infra_zone_endpoint_job(std::nullopt, push(10)).value().record,
                       first.record));
  // The expected record is current here, so the refusal comes from the epoch alone: id(10) is
  // already tied to a push with another url.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(infra().push_infra_zone_endpoint_job(
                                        first.record, push(10, "https://other"))),
                                    "conflict: epoch e9000000-0000-4000-0000-00000000000a of zone "
                                    "e9000000-0000-4000-0000-000000000001 was already used by "
                                    "another push"));

  // A rewrite records progress, and the next push keeps its markers but not its convergence.
  InfraZoneEndpointConvergence progressed = first.record;
  // Three kinds of field are changed: convergence, which belongs to one push, the two retreat
  // markers, which outlive it, and push_value, which a rewrite may set freely.
  progressed.converged = true;
  progressed.plaintext_api_retreat = clock.now();
  progressed.console_retreat = clock.now();
  progressed.push_value = 99;
  infra().put_infra_zone_endpoint_convergence_if(first.record, progressed).value();
  // Moving the clock separates the time of the second push from that of the first, so the
  // completion time checked below can only come from the superseding.
  clock.sleep(1s);
  const EndpointPushOutcome second =
      infra().push_infra_zone_endpoint_job(progressed, push(11)).value();
  // The first job was still pending, so the new push ends it although the record had been marked
  // converged.
  EXPECT_EQ(second.superseded, first.record.job_id);
  EXPECT_FALSE(second.record.converged);
  EXPECT_EQ(second.record.plaintext_api_retreat, progressed.plaintext_api_retreat);
  EXPECT_EQ(second.record.console_retreat, progressed.console_retreat);
  const ProvisioningJob ended = job(first.record.job_id);
  // The superseded job stays in the store as failed, with a reason naming its successor. Because
  // it is kept, its id remains taken, which the last refusal of this test relies on.
  EXPECT_EQ(ended.status, JobStatus{JobStatus::Failed{superseded_reason(second.record.job_id)}});
  EXPECT_EQ(ended.completed_at, clock.now());

  // An agent's job blocks the next push until it ends; a used epoch is refused by its job.
  hold(second.record.job_id);
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(infra().push_infra_zone_endpoint_job(second.record, push(12))),
                       "conflict: job " + second.record.job_id.to_string() +
                           " of zone e9000000-0000-4000-0000-000000000001 is held "
                           "by an agent"));
  // Once the held job has ended, the next push goes through and reports nothing superseded, as no
  // unclaimed job was left to end.
  store.jobs().complete_job(second.record.job_id, std::nullopt, std::nullopt).value();
  const EndpointPushOutcome third =
      infra().push_infra_zone_endpoint_job(second.record, push(12)).value();
  EXPECT_EQ(third.superseded, std::nullopt);
  // The record now tracks epoch 12, so a push under epoch 10 no longer counts as a repeat of it.
  // It is refused because the first job still exists under the derived id.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(infra().push_infra_zone_endpoint_job(third.record, push(10))),
                       "conflict: job " + first.record.job_id.to_string() + " already exists"));
}

TEST_F(EndpointPushes, AStaleOrBackwardRewriteIsRefused) {
  const InfraZoneEndpointConvergence stored =
      infra().push_infra_zone_endpoint_job(std::nullopt, push(10)).value().record;
  // This is the stored state for the cases below: converged, with one retreat marker set and the
  // console marker still empty.
  InfraZoneEndpointConvergence marked = stored;
  marked.plaintext_api_retreat = clock.now();
  marked.converged = true;
  infra().put_infra_zone_endpoint_convergence_if(stored, marked).value();

  // Returns an edited copy of marked, so each case differs from the stored record only by its own
  // edit.
  const auto changed = [&](auto edit) {
    InfraZoneEndpointConvergence next = marked;
    edit(next);
    return next;
  };
  const std::string zone = ZONE.to_string();
  // Each case breaks one rule: a stale expected record, a change to the tracked push, a cleared
  // marker, a return from converged. In the last, both records agree but zone id(7) has none
  // stored, and that too is reported as a change since the read.
  const struct {
    InfraZoneEndpointConvergence expected, next;
    std::string text;
  } cases[] = {
      {stored, changed([](auto& r) { r.push_value = 3; }),
       "conflict: zone " + zone + "'s endpoint record changed since it was read"},
      {marked, changed([&](auto& r) { r.desired = "{}"; }),
       "conflict: a rewrite of zone " + zone +
           "'s endpoint record cannot change the push it tracks"},
      {marked, changed([](auto& r) { r.plaintext_api_retreat.reset(); }),
       "conflict: zone " + zone + "'s plaintext API retreat marker cannot be cleared or moved"},
      {marked, changed([](auto& r) { r.converged = false; }),
       "conflict: zone " + zone + "'s endpoint record cannot go back from converged"},
      {changed([](auto& r) { r.infra_zone_id = id(7); }),
       changed([](auto& r) { r.infra_zone_id = id(7); }),
       "conflict: zone " + id(7).to_string() + "'s endpoint record changed since it was read"},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(infra().put_infra_zone_endpoint_convergence_if(c.expected, c.next)),
                  c.text));
  }
  // A rewrite to what is stored is accepted without a write, even from a stale read.
  EXPECT_UNCHANGED(store, infra().put_infra_zone_endpoint_convergence_if(stored, marked).value());
  // Setting a marker that was empty and moving pushed_at are both allowed, so this rewrite is
  // stored as given.
  InfraZoneEndpointConvergence later = marked;
  later.console_retreat = clock.now();
  later.pushed_at = clock.now() + 1s;
  infra().put_infra_zone_endpoint_convergence_if(marked, later).value();
  EXPECT_EQ(record(), later);
}

TEST_F(EndpointPushes, FaultsFailBeforeTheLockAndAnUnknownCommitStillLands) {
  store.fail_next("push_infra_zone_endpoint_job", 1);
  store.not_found_next("put_infra_zone_endpoint_convergence_if", 1);
  // The count is taken after arming the faults, so the comparison below covers just the calls made
  // from here on.
  const uint64_t calls = store.store_calls();
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(infra().push_infra_zone_endpoint_job(std::nullopt, push(10))),
                       "store backend error: injected fault in "
                       "push_infra_zone_endpoint_job"));
  // The records are default-built because the armed fault answers in place of the operation.
  EXPECT_EQ(store_text(infra().put_infra_zone_endpoint_convergence_if({}, {})), "not found");
  // EXPECT_UNCHANGED reads the store before and after its statement, which makes the two counted
  // calls. Neither faulted operation adds to the count.
  EXPECT_EQ(store.store_calls(), calls + 2);  // the two snapshots only

  // With this fault the change is made but the caller gets an error, as when a commit's answer is
  // lost. It is armed for two changes.
  store.commit_unknown_next("push_infra_zone_endpoint_job", 2);
  EXPECT_EQ(store_text(infra().push_infra_zone_endpoint_job(std::nullopt, push(10))),
            "store backend error: injected unknown commit result in push_infra_zone_endpoint_job");
  // The failed result carries no record, so the caller has to read it back. It then serves as the
  // expected record of the next push.
  const InfraZoneEndpointConvergence landed = record().value();
  EXPECT_TRUE(job(landed.job_id).status.is<JobStatus::Pending>());
  // A repeat writes nothing, so the second armed count stays for the next change.
  EXPECT_TRUE(infra().push_infra_zone_endpoint_job(std::nullopt, push(10)));
  // This push does change the store, so it uses up the second armed count: an error is returned,
  // yet the record moves on to epoch 11.
  EXPECT_EQ(store_text(infra().push_infra_zone_endpoint_job(landed, push(11))),
            "store backend error: injected unknown commit result in push_infra_zone_endpoint_job");
  EXPECT_EQ(record()->epoch, id(11));

  store.commit_unknown_next("put_infra_zone_endpoint_convergence_if", 1);
  InfraZoneEndpointConvergence next = record().value();
  next.converged = true;
  EXPECT_EQ(store_text(infra().put_infra_zone_endpoint_convergence_if(record().value(), next)),
            "store backend error: injected unknown commit result in "
            "put_infra_zone_endpoint_convergence_if");
  // The rewrite was reported as an error, but the stored record equals next, so it landed as well.
  EXPECT_EQ(record(), next);
}

}  // namespace
}  // namespace corvel::store::mem
