/*
 * Describes the job queue's records and carries out the steps of a job's life. NewJob::into_job
 * makes a pending job, claimable_by tells whether an agent may take it, claim marks it in progress
 * and complete ends it; fail_pending ends a job that no agent took. Each of these steps checks the
 * status before it writes a field, so a refusal leaves the job unchanged. Time comes in as an
 * argument and no lock is taken here, so the caller must keep the check and the write together.
 */
#include "corveld-store/control/provisioning_job.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/redact.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// JobStatus::kind() casts the index of the current alternative to this enum, so the enumerators
// must keep the order of JobStatus's alternatives.
CORVEL_ENUM(JobStatusKind, MEMBER(Pending, "Pending"), MEMBER(InProgress, "InProgress"),
            MEMBER(Completed, "Completed"), MEMBER(Failed, "Failed"));

CORVEL_RECORD(JobStatus::Failed, expected_as("struct variant JobStatus::Failed"), FIELD(reason));
CORVEL_UNION(JobStatus, internal("status"),
             doc("Where a job stands. A pending job is claimable by the next agent that polls; "
                 "the agent of an in-progress job drives it to completed or failed; terminal jobs "
                 "are never re-queued automatically, and an operator retries by issuing the "
                 "originating action again."),
             ALTERNATIVE(Pending, "pending"), ALTERNATIVE(InProgress, "in_progress"),
             ALTERNATIVE(Completed, "completed"), ALTERNATIVE(Failed, "failed"));

CORVEL_RECORD(JobOutcome::Failed, expected_as("struct variant JobOutcome::Failed"), FIELD(reason));
CORVEL_UNION(JobOutcome, internal("kind"), doc("Outcome a worker reports when finishing a job."),
             ALTERNATIVE(Completed, "completed"), ALTERNATIVE(Failed, "failed"));

CORVEL_RECORD(
    ProvisioningJob,
    doc("A job queued for a compute node's agent. The record's shape does not depend on who "
        "claims and completes jobs."),
    FIELD(id), FIELD(kind), FIELD(status),
    FIELD(seq).doc("Monotonically-increasing sequence number that determines the queue order. "
                   "Older jobs (lower seq) are claimed first. Server-assigned at enqueue time."),
    FIELD(created_at),
    FIELD(claimed_at).defaulted().doc("Set when the job was first claimed by an agent."),
    FIELD(claimed_by).defaulted().doc("The agent that claimed the job, as it names itself."),
    FIELD(completed_at)
        .defaulted()
        .doc("Set when the job reached a terminal status (Completed or Failed)."),
    FIELD(result).defaulted().doc("Free-form result payload the completing agent attached."),
    FIELD(target_cn_uuid)
        .defaulted()
        .doc("Placement pin: when set, only an agent bound to that compute node claims the job."));

CORVEL_RECORD(
    NewJob,
    doc("The request body for enqueuing a new job. The server assigns `id`, `seq` and "
        "`created_at`, and the job starts pending."),
    FIELD(kind),
    FIELD(target_cn_uuid).defaulted().doc("Pin this job to a specific CN. See `target_cn_uuid`."));

CORVEL_RECORD(PendingJobRef, FIELD(seq), FIELD(id), FIELD(target_cn_uuid));

bool ProvisioningJob::claimable_by(const std::optional<Uuid>& cn) const {
  // An agent bound to no node passes an empty `cn`, which never equals a set pin, so it gets
  // unpinned jobs only.
  return status.is<JobStatus::Pending>() && (!target_cn_uuid || target_cn_uuid == cn);
}

// Tests the status but not the pin; claimable_by answers that and has to be asked beforehand.
Result<> ProvisioningJob::claim(std::string claimer, Time now) {
  if (!status.is<JobStatus::Pending>())
    return conflict("job {} is not pending ({})", id, status.kind());
  status = JobStatus::InProgress{};
  claimed_by = std::move(claimer);
  claimed_at = now;
  return {};
}

Result<> ProvisioningJob::complete(const JobOutcome& outcome, std::optional<record::Value> given,
                                   Time now) {
  // A repeated report is refused even when it brings the same outcome, unlike a repeat of
  // fail_pending.
  if (status.is_terminal()) return conflict("job {} is already terminal ({})", id, status.kind());
  status = outcome.match(
      [](const JobOutcome::Completed&) -> JobStatus { return JobStatus::Completed{}; },
      [](const JobOutcome::Failed& failed) -> JobStatus {
        return JobStatus::Failed{.reason = failed.reason};
      });
  completed_at = now;
  // An agent that sends a JSON null leaves the same record as one that sends nothing. The result
  // is kept for a failed outcome as well as for a completed one.
  if (given && given->is_null()) given.reset();
  result = std::move(given);
  return {};
}

Result<> ProvisioningJob::fail_pending(std::string_view reason, Time now) {
  // TRY passes a conflict on to the caller. A false means the same failure is already recorded,
  // and returning here keeps the completed_at of the first one.
  if (!TRY(decide_fail_pending(*this, reason))) return {};
  status = JobStatus::Failed{.reason = std::string(reason)};
  completed_at = now;
  result.reset();
  return {};
}

// Overwrites the secrets in this very object, so a caller that still needs them must call it on a
// copy.
ProvisioningJob ProvisioningJob::redacted() && {
  kind.redact_secrets();
  if (result) redact_json_secrets(*result);
  // *this is an lvalue even in an rvalue-qualified method, so without the move the job would be
  // copied.
  return std::move(*this);
}

// The status is not named and so starts as a default JobStatus, which has to be the pending one.
// The kind is moved out, which leaves the request spent.
ProvisioningJob NewJob::into_job(Uuid id, uint64_t seq, Time now) && {
  return {.id = id,
          .kind = std::move(kind),
          .seq = seq,
          .created_at = now,
          .target_cn_uuid = target_cn_uuid};
}

// Changes nothing, so it can also be asked ahead of fail_pending, which acts on the same answer.
Result<bool> decide_fail_pending(const ProvisioningJob& job, std::string_view reason) {
  return job.status.match([](const JobStatus::Pending&) -> Result<bool> { return true; },
                          [&](const JobStatus::InProgress&) -> Result<bool> {
                            return conflict("job {} was claimed by an agent first", job.id);
                          },
                          [&](const JobStatus::Completed&) -> Result<bool> {
                            return conflict("job {} already completed", job.id);
                          },
                          [&](const JobStatus::Failed& failed) -> Result<bool> {
                            // The texts are compared exactly: a job that failed with "timeout"
                            // gives false for "timeout" and a conflict for "timed out".
                            if (failed.reason == reason) return false;
                            return conflict("job {} already failed: {}", job.id, failed.reason);
                          });
}

// Looks only at the job's kind, not at its status, so the caller must itself know that the job
// completed without an error.
std::optional<Uuid> zone_deleted_by(const ProvisioningJob& job) {
  const auto* deletion = job.kind.get_if<JobKind::Delete>();
  if (!deletion) return std::nullopt;
  return deletion->instance_id;
}

}  // namespace corvel::store
