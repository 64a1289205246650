// The store's wake-up points, one per kind of change that an operation waits for. A change names
// the one it signals (`frame_.wake.job_enqueued`), after it has released the lock; a wait uses
// `Frame::wait_for`. A family that adds a wait adds its notifier here and nowhere else.
#pragma once

#include "corveld-store/mem/core/notifier.hpp"

namespace corvel::store::mem {

struct Wakeups {
  /// A served DNS zone or an infra zone changed.
  Notifier dns_zone_changed;
  /// A job entered the agent queue.
  Notifier job_enqueued;
  /// A silo's issuer bindings changed.
  Notifier silo_issuer_changed;
  /// Peer moves were appended to the log.
  Notifier peer_move_appended;
};

}  // namespace corvel::store::mem
