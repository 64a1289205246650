// How long things take, in the buckets of a Prometheus histogram.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "corvel-base/clock.hpp"

namespace corvel::dorva {

/// Takes observations from any number of threads.
class Histogram {
 public:
  struct Snapshot {
    /// For each bound, the number of observations that do not exceed it.
    std::vector<uint64_t> buckets;
    uint64_t count = 0;
    double sum = 0;
  };

  explicit Histogram(std::vector<double> upper_bounds);

  void observe(double value);
  Snapshot snapshot() const;

 private:
  std::vector<double> upper_bounds_;
  mutable std::mutex mutex_;
  Snapshot state_;
};

/// Records its own lifetime, in seconds. The histogram must outlive it.
class [[nodiscard]] HistTimer {
 public:
  static HistTimer start(Histogram& histogram, const Clock& clock = system_clock());

  HistTimer(const HistTimer&) = delete;
  HistTimer& operator=(const HistTimer&) = delete;
  ~HistTimer();

 private:
  HistTimer(Histogram& histogram, const Clock& clock);

  Histogram& histogram_;
  const Clock& clock_;
  Duration started_;
};

}  // namespace corvel::dorva
