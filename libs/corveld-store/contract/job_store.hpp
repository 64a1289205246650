// The agent job queue: the jobs that node agents claim, drive and report, in the order of the
// counter that numbers them. Every job handed out is a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/control/provisioning_job.hpp"

namespace corvel::store {

/// Which kinds of job a claimer takes.
using JobKindFilter = std::function<bool(const JobKind&)>;

class JobStore {
 public:
  virtual ~JobStore();

  /// Queues a pending job under a fresh random id.
  virtual Result<ProvisioningJob> enqueue_job(NewJob job) = 0;

  /// Queues a pending job under `id`, replacing whatever job that id held, and wakes the
  /// waiters of `wait_job_enqueued`. Refused when the counter is exhausted.
  virtual Result<ProvisioningJob> enqueue_job_with_id(Uuid id, NewJob job) = 0;

  /// Claims for `claimant` the oldest pending job that `cn` may take and whose kind `matches`
  /// accepts; none when there is no such job.
  virtual Result<std::optional<ProvisioningJob>> claim_next_job_of(
      std::string_view claimant, const std::optional<Uuid>& cn, const JobKindFilter& matches) = 0;

  /// Ends a pending or claimed job: failed with `error` when one is given, else completed; in
  /// both cases carrying `result`. A completed delete of an infra zone destroys the zone.
  virtual Result<ProvisioningJob> complete_job(const Uuid& id, std::optional<std::string> error,
                                               std::optional<record::Value> result) = 0;

  /// Fails a job that no agent has claimed, stamped with the caller's `at`. Failing it again
  /// for the same reason changes nothing and succeeds.
  virtual Result<ProvisioningJob> fail_pending_job(const Uuid& id, std::string_view reason,
                                                   Time at) = 0;

  virtual Result<ProvisioningJob> get_job(const Uuid& id) = 0;

  /// The `seq` that the next queued job gets: the number of jobs queued so far.
  virtual Result<uint64_t> job_queue_seq() = 0;

  /// Up to `limit` jobs, the newest first (by `created_at`, then by `seq`).
  virtual Result<std::vector<ProvisioningJob>> list_recent_jobs(size_t limit) = 0;

  /// Up to `limit` pending jobs whose `seq` is at least `from_seq`, in `seq` order.
  virtual Result<std::vector<PendingJobRef>> pending_jobs_from(uint64_t from_seq, size_t limit) = 0;

  /// Blocks until the counter is beyond `after_seq` or `timeout` has passed, and gives the
  /// counter as last read: a value not beyond `after_seq` means the time ran out. A time-out too
  /// long to be a deadline waits without one.
  virtual Result<uint64_t> wait_job_enqueued(uint64_t after_seq, Duration timeout) = 0;

  /// The claimed jobs whose claim is older than `claimed_before`, in no order.
  virtual Result<std::vector<ProvisioningJob>> list_stale_claims(Time claimed_before) = 0;

  /// Stamps `now` on the claims that `claimant` holds, all of them or those among `job_ids`;
  /// gives how many it renewed.
  virtual Result<uint64_t> renew_cn_claims(std::string_view claimant,
                                           const std::optional<std::vector<Uuid>>& job_ids,
                                           Time now) = 0;
};

}  // namespace corvel::store
