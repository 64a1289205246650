// The agent job queue's records: a queued job, the request that queues one, where a job stands,
// what an agent reports when it finishes, and the pure steps of a job's lifecycle that the store
// takes under its write lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/control/job_kind.hpp"

namespace corvel::store {

/// A job's status without its data, as messages name it.
enum class JobStatusKind { Pending, InProgress, Completed, Failed };
CORVEL_DESCRIBED_ENUM(JobStatusKind);

struct JobStatus {
  struct Pending {};
  struct InProgress {};
  struct Completed {};
  struct Failed {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(JobStatus, Pending, InProgress, Completed, Failed);

  JobStatusKind kind() const { return JobStatusKind(choice.index()); }
  bool is_terminal() const { return is<Completed>() || is<Failed>(); }
};

/// What an agent reports when it finishes a job; the result travels beside it.
struct JobOutcome {
  struct Completed {};
  struct Failed {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(JobOutcome, Completed, Failed);
};

struct ProvisioningJob {
  Uuid id;
  JobKind kind;
  JobStatus status;
  uint64_t seq = 0;
  Time created_at;
  std::optional<Time> claimed_at;
  std::optional<std::string> claimed_by;
  std::optional<Time> completed_at;
  /// Never a present null: a null result reads as none.
  std::optional<record::Value> result;
  std::optional<Uuid> target_cn_uuid;
  CORVEL_DESCRIBED;

  /// Whether a claimer bound to `cn` (none for an unbound one) may take this job: it is pending
  /// and pinned to no node or to that one. The claimer's filter of kinds is its own.
  bool claimable_by(const std::optional<Uuid>& cn) const;

  /// Marks a pending job claimed by `claimer`. Refused, unchanged, unless it is pending.
  Result<> claim(std::string claimer, Time now);

  /// Finishes a pending or claimed job with the outcome and the result handed in. A terminal job
  /// is refused, unchanged: "job {} is already terminal ({})".
  Result<> complete(const JobOutcome& outcome, std::optional<record::Value> result, Time now);

  /// The same job with the secrets of its kind and of its result overwritten.
  ProvisioningJob redacted() &&;

  /// Fails a job that no agent has claimed; a repeat with the recorded reason changes nothing.
  Result<> fail_pending(std::string_view reason, Time now);
};

/// The request that queues a job.
struct NewJob {
  JobKind kind;
  std::optional<Uuid> target_cn_uuid;
  CORVEL_DESCRIBED;

  /// The pending job that the store records under `id` and `seq`.
  ProvisioningJob into_job(Uuid id, uint64_t seq, Time now) &&;
};

/// A pending job as a listing of the queue gives it.
struct PendingJobRef {
  uint64_t seq = 0;
  Uuid id;
  std::optional<Uuid> target_cn_uuid;
  CORVEL_DESCRIBED;
};

/// The infra zone that completing `job` without an error destroys, when it is one: the instance
/// of a delete job.
std::optional<Uuid> zone_deleted_by(const ProvisioningJob& job);

/// Whether a job that no agent claimed may be failed with `reason`: true to fail it now, false
/// when it already failed for that very reason (nothing to change), or the conflict.
Result<bool> decide_fail_pending(const ProvisioningJob& job, std::string_view reason);

}  // namespace corvel::store
