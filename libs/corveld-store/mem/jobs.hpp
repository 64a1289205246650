// The agent job queue of the in-memory store: one map of jobs by id, scanned whole, and the
// counter that gives each queued job its `seq`.
#pragma once

#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

/// The text of a queue whose counter is exhausted.
inline constexpr std::string_view JOB_SEQ_EXHAUSTED =
    "job seq overflow (operationally unreachable)";

/// Puts a new pending job under `id`, replacing any job stored there, and numbers it from the
/// counter. Runs under the caller's write lock; refused, with nothing changed, when the counter
/// is exhausted.
Result<ProvisioningJob> queue_job(Inner& inner, const Uuid& id, NewJob job, Time now);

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

}  // namespace corvel::store::mem
