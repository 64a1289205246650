// The one way a job enters the agent queue, for every family whose change queues one under the
// lock it holds.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/control/provisioning_job.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// The text of a queue whose counter is exhausted.
inline constexpr std::string_view JOB_SEQ_EXHAUSTED =
    "job seq overflow (operationally unreachable)";

/// Puts a new pending job under `id`, replacing any job stored there, and numbers it from the
/// counter. Runs under the caller's write lock; refused, with nothing changed, when the counter
/// is exhausted. The caller wakes `Wakeups::job_enqueued` once it has released the lock.
Result<ProvisioningJob> queue_job(Inner& inner, const Uuid& id, NewJob job, Time now);

}  // namespace corvel::store::mem
