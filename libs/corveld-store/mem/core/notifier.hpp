// A wake-up point for operations that wait for a change. It keeps a generation that every signal
// raises: a waiter takes a ticket before it reads the state, and waits only while the generation
// still equals the ticket, so a change that lands between the read and the wait is never missed.
//
//   const auto ticket = changed.ticket();
//   ... read under the lock, release ...
//   changed.wait(ticket, remaining);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "corvel-base/time.hpp"

namespace corvel::store::mem {

class Notifier {
 public:
  uint64_t ticket() const;

  /// Wakes everyone waiting; given after the change has released the state lock.
  void notify_all();

  /// Blocks until a signal after `ticket` or until `timeout` has passed on the steady clock;
  /// true for a signal. A time-out beyond what the clock can hold waits without a deadline.
  bool wait(uint64_t ticket, Duration timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t generation_ = 0;
};

/// `start + span`, stopping at the longest duration instead of wrapping.
Duration saturating_add(Duration start, Duration span);

}  // namespace corvel::store::mem
