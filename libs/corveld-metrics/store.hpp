// What every metrics backend of the control plane offers: it stores samples and answers window
// queries over them, bucketed into fixed steps, with per-CN, per-device and per-instance splits,
// latest-value lookups and a health probe. Calls block; a failure carries a `MetricsStoreError`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metrics/sample.hpp"
#include "corveld-metrics/series.hpp"

namespace corvel::metrics {

/// The cause of every failure of a store.
struct MetricsStoreError {
  enum class Kind { Unavailable, InvalidQuery, UnknownSchema };
  Kind kind{};
  std::string detail;

  /// "metrics storage unavailable: {}", "invalid metrics query: {}" or "unknown schema: {}".
  std::string message() const;

  static Error unavailable(std::string detail);
  static Error invalid_query(std::string detail);
  static Error unknown_schema(std::string detail);
};

/// Most buckets a query may span; a tiny step over a long window would fill memory.
inline constexpr uint64_t MAX_QUERY_POINTS = 1'000'000;

struct RangeQuery {
  std::string schema;
  std::optional<Uuid> cn_id;
  std::optional<Uuid> tenant_id;
  std::optional<Uuid> instance_id;
  std::optional<std::string> series;  ///< The empty text selects samples without a label.
  std::optional<std::string> device;
  Time since;  ///< Inclusive; the start of the first bucket.
  Time until;  ///< Inclusive; no bucket starts at or after it.
  Duration step{};

  /// `until` after `since`, a positive step, and at most `MAX_QUERY_POINTS` buckets.
  Result<> validate() const;

  /// The whole seconds of `step`, and at least 1.
  uint64_t step_seconds() const;
};

struct RangeResult {
  std::string schema;
  Time since;
  Time until;
  uint64_t step_seconds = 1;
  std::vector<SeriesPoints> series;
  std::optional<Time> latest_sample_at;  ///< Not on the wire.
  CORVEL_DESCRIBED;
};

struct CnSeriesPoints {
  Uuid cn_id;
  std::string series;
  std::vector<SeriesPoint> points;
  CORVEL_DESCRIBED;
};

struct FleetRangeResult {
  uint64_t members = 0;  ///< Distinct CNs among the entries folded in.
  std::string schema;
  Time since;
  Time until;
  uint64_t step_seconds = 1;
  std::vector<SeriesPoints> series;
  CORVEL_DESCRIBED;
};

struct MetricsHealth {
  std::string backend;  ///< "memory" or "clickhouse".
  std::optional<std::string> endpoint;
  bool reachable = false;
  std::optional<std::string> detail;
  CORVEL_DESCRIBED;
};

class MetricsStore {
 public:
  virtual ~MetricsStore() = default;

  virtual Result<RangeResult> query_range(const RangeQuery& query) const = 0;
  virtual Result<std::optional<Sample>> latest_in_range(const RangeQuery& query) const = 0;
  virtual Result<std::vector<Sample>> latest_for_schema(std::string_view schema) const = 0;
  virtual Result<std::vector<CnSeriesPoints>> query_range_by_cn(const RangeQuery& query) const = 0;
  virtual Result<RangeResult> query_range_by_device(const RangeQuery& query) const = 0;
  virtual Result<std::map<Uuid, RangeResult>> query_range_per_instance(
      const RangeQuery& query, std::span<const Uuid> instances) const = 0;
  /// A failed probe is reported in the record, never as an error.
  virtual MetricsHealth health() const = 0;
  virtual Result<> insert(std::span<const Sample> samples) = 0;
};

/// Adds `points` into `into` position by position; `into` keeps its length and timestamps.
void add_points(std::vector<SeriesPoint>& into, const std::vector<SeriesPoint>& points);

/// Sums per-CN series into fleet-wide ones: per series label, or with `by_cn` per CN (named by
/// its id). The first non-empty contribution to a name fixes its length.
FleetRangeResult fold_fleet(const RangeQuery& query, std::vector<CnSeriesPoints> per_cn,
                            bool by_cn);

}  // namespace corvel::metrics
