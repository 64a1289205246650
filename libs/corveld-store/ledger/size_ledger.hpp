// One billable size over time (the provisioned size of a disk or a filesystem): steps of a size
// and the instant from which it holds, and the instant at which billing ended. The hourly rollup
// bills each UTC hour at its peak size for every second a non-zero size was held.
//
// Resizing keeps at most three steps in any UTC hour, so the rollup's work per hour stays bounded
// however often an object is resized; `compact` drops history the rollup has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct LedgerSize {
  Time at;
  uint64_t size_bytes = 0;  ///< 0 bills nothing while it holds
  CORVEL_DESCRIBED;
};

struct SizeLedger {
  std::vector<LedgerSize> sizes;  ///< oldest first; the first is when billing started
  std::optional<Time> deleted_at;
  CORVEL_DESCRIBED;

  /// One step at `at`, truncated to the whole second.
  static SizeLedger starting(uint64_t size_bytes, Time at);

  /// Appends a step, never before the last one, and collapses the steps of its UTC hour into a
  /// peak step and a zero step once a fourth would stand there. The collapse leaves every hour's
  /// byte-seconds as they were.
  void resize(uint64_t size_bytes, Time at);

  /// Ends billing at `at`, truncated to the whole second; a later call replaces it.
  void delete_at(Time at);

  /// Drops the steps before the one in force at `horizon`.
  void compact(Time horizon);

  /// The start of the UTC hour of the first step.
  std::optional<Time> first_hour() const;

  bool overlaps_hour(Time hour) const;

  /// The covered whole seconds of the hour times its peak size, saturating.
  uint64_t hour_byte_seconds(Time hour) const;
};

/// The instant without its fraction of a second, where its nanoseconds since 1970 fit 64 bits;
/// otherwise the instant itself.
Time truncated_to_second(Time at);

/// The start of the instant's UTC hour, within the same range.
std::optional<Time> start_of_hour(Time at);

}  // namespace corvel::store
