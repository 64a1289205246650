// The agent job queue of the in-memory store: one map of jobs by id, scanned whole, and the
// counter that gives each queued job its `seq`.
#include <algorithm>

#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/core/sequence.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/queue_job.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {
namespace {

// Runs the job queue over a hash map that has no order of its own, so operations that need one
// compare or sort by seq or creation time. A job gets its seq when queued, is claimed by the
// lowest matching seq, and is then completed, or failed while still pending. Claims carry a time
// that renewals push forward and the stale listing compares with a cutoff. Queueing signals
// job_enqueued, on which wait_job_enqueued sleeps. All state sits in the frame, and each operation
// reads or changes it in one callback.
class MemJobs final : public JobStore {
 public:
  explicit MemJobs(Frame& frame) : frame_(frame) {}

  Result<ProvisioningJob> enqueue_job(NewJob job) override;
  Result<ProvisioningJob> enqueue_job_with_id(Uuid id, NewJob job) override;
  Result<std::optional<ProvisioningJob>> claim_next_job_of(std::string_view claimant,
                                                           const std::optional<Uuid>& cn,
                                                           const JobKindFilter& matches) override;
  Result<ProvisioningJob> complete_job(const Uuid& id, std::optional<std::string> error,
                                       std::optional<record::Value> result) override;
  Result<ProvisioningJob> fail_pending_job(const Uuid& id, std::string_view reason,
                                           Time at) override;
  Result<ProvisioningJob> get_job(const Uuid& id) override;
  Result<uint64_t> job_queue_seq() override;
  Result<std::vector<ProvisioningJob>> list_recent_jobs(size_t limit) override;
  Result<std::vector<PendingJobRef>> pending_jobs_from(uint64_t from_seq, size_t limit) override;
  Result<uint64_t> wait_job_enqueued(uint64_t after_seq, Duration timeout) override;
  Result<std::vector<ProvisioningJob>> list_stale_claims(Time claimed_before) override;
  Result<uint64_t> renew_cn_claims(std::string_view claimant,
                                   const std::optional<std::vector<Uuid>>& job_ids,
                                   Time now) override;

 private:
  Frame& frame_;
};

using Jobs = HashMap<Uuid, ProvisioningJob>;

// Comes in two forms so that look callbacks, which get a const state, cannot alter a job by
// accident.
Jobs& jobs_of(Inner& inner) {
  return inner.control->jobs;
}
const Jobs& jobs_of(const Inner& inner) {
  return inner.control->jobs;
}

}  // namespace

// Takes the open state instead of the frame, so code already inside a change can queue a job as
// part of it. It gives no wake signal itself; that is passed by the caller that makes the change,
// as enqueue_job_with_id does.
Result<ProvisioningJob> queue_job(Inner& inner, const Uuid& id, NewJob job, Time now) {
  // Drawn before the map is touched, so running out of numbers returns an error and stores no job.
  const uint64_t seq = TRY(draw_seq(inner.control->job_queue_seq, JOB_SEQ_EXHAUSTED));
  ProvisioningJob queued = std::move(job).into_job(id, seq, now);
  // A copy goes into the map because the job is also the return value. A job already stored under
  // this id is replaced.
  jobs_of(inner).insert_or_assign(id, queued);
  return queued;
}

Result<ProvisioningJob> MemJobs::enqueue_job(NewJob job) {
  return enqueue_job_with_id(frame_.random_uuid(), std::move(job));
}

Result<ProvisioningJob> MemJobs::enqueue_job_with_id(Uuid id, NewJob job) {
  // The last argument names the signal for waiters. Without it a caller asleep in
  // wait_job_enqueued would not be told of the new job.
  return frame_.change(
      writes("enqueue_job_with_id"),
      [&](Inner& inner) { return queue_job(inner, id, std::move(job), frame_.now()); },
      &frame_.wake.job_enqueued);
}

Result<std::optional<ProvisioningJob>> MemJobs::claim_next_job_of(std::string_view claimant,
                                                                  const std::optional<Uuid>& cn,
                                                                  const JobKindFilter& matches) {
  return frame_.change(
      writes("claim_next_job_of"), [&](Inner& inner) -> Result<std::optional<ProvisioningJob>> {
        ProvisioningJob* oldest = nullptr;
        for (auto& [id, job] : jobs_of(inner)) {
          // The seq comparison comes first and spares the other two checks for jobs that could not
          // win. With seqs 7, 3 and 5, where 3 is not claimable, the scan ends on 5 in whatever
          // order the map yields them.
          if ((!oldest || job.seq < oldest->seq) && job.claimable_by(cn) && matches(job.kind))
            oldest = &job;
        }
        // Having nothing to claim is an ordinary answer and not an error.
        if (!oldest) return std::nullopt;
        // The pointer leads into the map, so the claim changes the stored job; it stays valid
        // because nothing is inserted or erased after the scan.
        TRY(oldest->claim(std::string(claimant), frame_.now()));
        return *oldest;
      });
}

Result<ProvisioningJob> MemJobs::complete_job(const Uuid& id, std::optional<std::string> error,
                                              std::optional<record::Value> result) {
  return frame_.change(writes("complete_job"), [&](Inner& inner) -> Result<ProvisioningJob> {
    const Time now = frame_.now();
    ProvisioningJob& job = *TRY(stored(jobs_of(inner), id));
    auto& zones = inner.infra->infra_zones;
    // Only a job that ends without an error can delete a zone; a failed one leaves every zone as
    // it is.
    const std::optional<Uuid> zone = error ? std::nullopt : zone_deleted_by(job);
    // The zone may no longer be stored, in which case the job is completed and there is nothing to
    // destroy.
    const bool destroys = zone && zones.contains(*zone);
    // Must run before the job is altered, so that a refusal leaves both job and zone as they were.
    // A job already in a terminal state skips this check and is left to job.complete.
    if (destroys && !job.status.is_terminal()) TRY(check_destroyable(*zones.find(*zone)));
    JobOutcome outcome = JobOutcome::Completed{};
    // The text is moved out here, so the tests of error have to come earlier, as they do.
    if (error) outcome = JobOutcome::Failed{.reason = std::move(*error)};
    // Comes before the zone is destroyed: if the job refuses the outcome, the call returns with
    // the zone intact.
    TRY(job.complete(outcome, std::move(result), now));
    // Destroying files no alias, so it cannot be refused; the alias leaves the index only where
    // it names this zone.
    if (destroys) TRY(zones.modify(*zone, [&](InfraZone& stored) { destroy_zone(stored, now); }));
    return job;
  });
}

Result<ProvisioningJob> MemJobs::fail_pending_job(const Uuid& id, std::string_view reason,
                                                  Time at) {
  return frame_.change(writes("fail_pending_job"), [&](Inner& inner) -> Result<ProvisioningJob> {
    ProvisioningJob& job = *TRY(stored(jobs_of(inner), id));
    // The job itself decides whether it may still fail this way, and its refusal is passed on to
    // the caller.
    TRY(job.fail_pending(reason, at));
    return job;
  });
}

Result<ProvisioningJob> MemJobs::get_job(const Uuid& id) {
  return frame_.look(reads("get_job"), [&](const Inner& inner) -> Result<ProvisioningJob> {
    // An unknown id gives an error here, unlike get_audit_outbox, which answers with an empty
    // optional.
    return *TRY(stored(jobs_of(inner), id));
  });
}

Result<uint64_t> MemJobs::job_queue_seq() {
  return frame_.look(reads("job_queue_seq"), [](const Inner& inner) -> Result<uint64_t> {
    // This is the counter that wait_job_enqueued compares with, so a caller can read it first and
    // pass it on as after_seq.
    return inner.control->job_queue_seq;
  });
}

Result<std::vector<ProvisioningJob>> MemJobs::list_recent_jobs(size_t limit) {
  return frame_.look(reads("list_recent_jobs"),
                     [&](const Inner& inner) -> Result<std::vector<ProvisioningJob>> {
                       // Pointers are sorted instead of whole jobs, and only the kept ones are
                       // copied. They are good only inside this callback, while the map cannot
                       // change.
                       std::vector<const ProvisioningJob*> all;
                       all.reserve(jobs_of(inner).size());
                       for (const auto& [id, job] : jobs_of(inner)) all.push_back(&job);
                       const auto newest_first = [](const auto* a, const auto* b) {
                         // Jobs created at the same time are ordered by seq, so of seqs 4 and 5
                         // with equal times, 5 comes first.
                         return std::tie(a->created_at, a->seq) > std::tie(b->created_at, b->seq);
                       };
                       // Keeps the sort boundary within the vector when the limit exceeds the
                       // number of jobs; a limit of 0 gives an empty list.
                       const size_t kept = std::min(limit, all.size());
                       std::ranges::partial_sort(all, all.begin() + kept, newest_first);
                       std::vector<ProvisioningJob> recent;
                       recent.reserve(kept);
                       for (size_t i = 0; i < kept; ++i) recent.push_back(*all[i]);
                       return recent;
                     });
}

Result<std::vector<PendingJobRef>> MemJobs::pending_jobs_from(uint64_t from_seq, size_t limit) {
  return frame_.look(reads("pending_jobs_from"),
                     [&](const Inner& inner) -> Result<std::vector<PendingJobRef>> {
                       std::vector<PendingJobRef> pending;
                       for (const auto& [id, job] : jobs_of(inner)) {
                         // The lower bound is inclusive, so from_seq 5 returns job 5 itself,
                         // whereas after_seq in wait_job_enqueued excludes it.
                         if (job.status.is<JobStatus::Pending>() && job.seq >= from_seq)
                           pending.push_back({job.seq, job.id, job.target_cn_uuid});
                       }
                       // Has to precede the cut below, which would otherwise drop arbitrary jobs
                       // instead of the highest seqs.
                       std::ranges::sort(pending, {}, &PendingJobRef::seq);
                       // The minimum lets the resize only shrink; a larger limit would pad the
                       // list with blank entries.
                       pending.resize(std::min(limit, pending.size()));
                       return pending;
                     });
}

Result<uint64_t> MemJobs::wait_job_enqueued(uint64_t after_seq, Duration timeout) {
  return frame_.wait_for(frame_.wake.job_enqueued, timeout, [&](const Inner& inner) {
    const uint64_t seq = inner.control->job_queue_seq;
    // Pairs the counter with whether the wait is over. For after_seq 5, a counter of 5 keeps
    // waiting and 6 ends it, at once if it is already there.
    return Waited<uint64_t>{seq, seq > after_seq};
  });
}

Result<std::vector<ProvisioningJob>> MemJobs::list_stale_claims(Time claimed_before) {
  return frame_.look(reads("list_stale_claims"),
                     [&](const Inner& inner) -> Result<std::vector<ProvisioningJob>> {
                       std::vector<ProvisioningJob> stale;
                       for (const auto& [id, job] : jobs_of(inner)) {
                         // The claim time is tested for presence before it is read. A claim made
                         // exactly at the cutoff is not stale, and the result follows the map's
                         // order.
                         if (job.status.is<JobStatus::InProgress>() && job.claimed_at &&
                             *job.claimed_at < claimed_before)
                           stale.push_back(job);
                       }
                       return stale;
                     });
}

Result<uint64_t> MemJobs::renew_cn_claims(std::string_view claimant,
                                          const std::optional<std::vector<Uuid>>& job_ids,
                                          Time now) {
  return frame_.change(writes("renew_cn_claims"), [&](Inner& inner) -> Result<uint64_t> {
    uint64_t renewed = 0;
    for (auto& [id, job] : jobs_of(inner)) {
      if (!job.status.is<JobStatus::InProgress>() || job.claimed_by != claimant) continue;
      // Without a list all of the claimant's running jobs are renewed, but an empty list renews
      // none.
      if (job_ids && std::ranges::find(*job_ids, id) == job_ids->end()) continue;
      // Moving the claim time forward is what keeps the job out of list_stale_claims.
      job.claimed_at = now;
      ++renewed;
    }
    // Ids that are unknown, finished or held by someone else are passed over without an error, so
    // a count below the number of distinct ids asked for is the only sign of them.
    return renewed;
  });
}

std::unique_ptr<JobStore> make_job_store(Frame& frame) {
  return std::make_unique<MemJobs>(frame);
}

}  // namespace corvel::store::mem
