// A series of metric values, one for each bucket of a range query.
#pragma once

#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::metrics {

/// The value of the bucket that starts at `timestamp`.
struct SeriesPoint {
  Time timestamp;
  double value = 0;
  CORVEL_DESCRIBED;
};

/// Points in chronological order: deltas for a counter, the bucket's last value for a gauge.
struct SeriesPoints {
  std::string name;
  std::vector<SeriesPoint> points;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metrics
