/*
 * Counts observations into cumulative buckets under a lock, and times scopes through an object
 * whose destructor reports the elapsed seconds.
 */
#include "dorva-common/metrics.hpp"

namespace corvel::dorva {

Histogram::Histogram(std::vector<double> upper_bounds) : upper_bounds_(std::move(upper_bounds)) {
  state_.buckets.resize(upper_bounds_.size());
}

void Histogram::observe(double value) {
  const std::lock_guard lock(mutex_);
  for (size_t i = 0; i < upper_bounds_.size(); ++i) {
    // With bounds 0.1, 1 and 10, a value of 0.5 raises the last two buckets. A value of 20 raises
    // none and shows only in `count` and `sum`.
    if (value <= upper_bounds_[i]) ++state_.buckets[i];
  }
  ++state_.count;
  state_.sum += value;
}

Histogram::Snapshot Histogram::snapshot() const {
  // Copied under the lock, so the buckets, count and sum belong together.
  const std::lock_guard lock(mutex_);
  return state_;
}

HistTimer::HistTimer(Histogram& histogram, const Clock& clock)
    : histogram_(histogram), clock_(clock), started_(clock.monotonic()) {}

HistTimer HistTimer::start(Histogram& histogram, const Clock& clock) {
  return HistTimer(histogram, clock);
}

HistTimer::~HistTimer() {
  histogram_.observe(std::chrono::duration<double>(clock_.monotonic() - started_).count());
}

}  // namespace corvel::dorva
