// How well the scans of a compute node covered one period, a UTC hour. A period holds at most one
// committed scan a minute; a minute that the agent skipped has no entry.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metering/scan_error.hpp"

namespace corvel::metering {

inline constexpr unsigned MINUTES_PER_PERIOD = 60;

/// The evidence of one committed scan.
struct MeteringScanCoverage {
  uint8_t minute_of_period = 0;  ///< The identity of the scan as a sample, from 0.
  Uuid scan_id;
  std::optional<Time> cn_boot_time;
  Time started_at;
  Time finished_at;
  uint64_t inventory_count = 0;
  uint64_t written_count = 0;
  uint64_t error_count = 0;
  std::vector<MeteringErrorCategory> error_categories;  ///< Sorted, each at most once.
  bool complete = false;  ///< Every item was written and no error met.
  CORVEL_DESCRIBED;
};

/// The committed scans in the order of their minutes, and the counts of input that was ignored.
struct MeteringCoverage {
  std::vector<MeteringScanCoverage> scans;
  uint64_t ignored_interrupted_scan_count = 0;
  uint64_t ignored_corrupt_scan_count = 0;
  uint64_t ignored_fragment_line_count = 0;
  /// Scans whose minute already had its sample: a repeat, or a clock that went backwards.
  uint64_t ignored_repeated_minute_count = 0;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
