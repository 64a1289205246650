// The agent job queue of the in-memory store.
#pragma once

#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemJobs final : public JobStore {
 public:
  explicit MemJobs(Frame& frame) : frame_(frame) {}

  Result<uint64_t> job_queue_seq() override;
  Result<uint64_t> wait_job_enqueued(uint64_t after_seq, Duration timeout) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
