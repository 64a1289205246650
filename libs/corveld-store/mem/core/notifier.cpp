/*
 * Counts signals under one mutex, so a wait whose ticket is already out of date returns at once
 * without blocking.
 */
#include "corveld-store/mem/core/notifier.hpp"

#include <chrono>

namespace corvel::store::mem {

uint64_t Notifier::ticket() const {
  const std::scoped_lock lock(mutex_);
  return generation_;
}

void Notifier::notify_all() {
  {
    const std::scoped_lock lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

bool Notifier::wait(uint64_t ticket, Duration timeout) {
  using Steady = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  const auto moved = [&] { return generation_ != ticket; };
  if (timeout <= Duration::zero()) return moved();
  const auto now = Steady::now();
  const auto room = std::chrono::duration_cast<Duration>(Steady::time_point::max() - now);
  // `now + timeout` would overflow the clock from here on, so the wait has no deadline and ends
  // only by a signal.
  if (timeout >= room) {
    changed_.wait(lock, moved);
    return true;
  }
  return changed_.wait_until(lock, now + timeout, moved);
}

Duration saturating_add(Duration start, Duration span) {
  // The test subtracts from the maximum because adding first could already overflow.
  if (span > Duration::zero() && start > Duration::max() - span) return Duration::max();
  return start + span;
}

}  // namespace corvel::store::mem
