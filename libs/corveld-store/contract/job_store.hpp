// The agent job queue: the jobs that node agents claim, and the counter that numbers them.
#pragma once

#include <cstdint>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel::store {

class JobStore {
 public:
  virtual ~JobStore();

  /// The `seq` that the next queued job gets: the number of jobs queued so far.
  virtual Result<uint64_t> job_queue_seq() = 0;

  /// Blocks until the counter is beyond `after_seq` or `timeout` has passed, and gives the
  /// counter as last read: a value not beyond `after_seq` means the time ran out. A time-out too
  /// long to be a deadline waits without one.
  virtual Result<uint64_t> wait_job_enqueued(uint64_t after_seq, Duration timeout) = 0;
};

}  // namespace corvel::store
