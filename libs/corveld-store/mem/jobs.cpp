#include "corveld-store/mem/jobs.hpp"

namespace corvel::store::mem {

Result<uint64_t> MemJobs::job_queue_seq() {
  return frame_.look(reads("job_queue_seq"),
                     [](const Inner& inner) -> Result<uint64_t> { return inner.job_queue_seq; });
}

Result<uint64_t> MemJobs::wait_job_enqueued(uint64_t after_seq, Duration timeout) {
  const Duration deadline = saturating_add(frame_.clock().monotonic(), timeout);
  while (true) {
    // The ticket is taken before the read: an enqueue that lands after the read has moved it.
    const uint64_t ticket = frame_.job_enqueued.ticket();
    const uint64_t seq = TRY(job_queue_seq());
    if (seq > after_seq) return seq;
    const Duration now = frame_.clock().monotonic();
    if (now >= deadline) return seq;
    if (!frame_.job_enqueued.wait(ticket, deadline - now)) return seq;
  }
}

}  // namespace corvel::store::mem
