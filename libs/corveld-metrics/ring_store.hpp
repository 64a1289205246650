// The in-memory metrics store: every sample it is given, grouped by series, kept for a retention
// window behind the clock. Nothing is persisted.
//
// One mutex guards the whole map, and each call holds it for all of its work on the map, so a
// query sees an `insert` whole or not at all. Queries copy what they select under the lock and
// bucket the copies after releasing it. Nothing unwinds while the lock is held.
#pragma once

#include <deque>
#include <mutex>
#include <unordered_map>

#include "corvel-base/clock.hpp"
#include "corveld-metrics/store.hpp"

namespace corvel::metrics {

class RingBufferStore final : public MetricsStore {
 public:
  static constexpr Duration DEFAULT_RETENTION = std::chrono::hours(24);

  /// A zero or negative retention is taken as it is.
  explicit RingBufferStore(Duration retention = DEFAULT_RETENTION,
                           const Clock& clock = system_clock());

  /// Copies of the stored samples that `query` selects, sorted by timestamp, equal timestamps in
  /// the order visited. It does not validate the query. On the way it trims the series it visits
  /// to the retention window and drops those left empty.
  Result<std::vector<Sample>> collect(const RangeQuery& query) const;

  Result<RangeResult> query_range(const RangeQuery& query) const override;
  Result<std::optional<Sample>> latest_in_range(const RangeQuery& query) const override;
  /// The sample inserted last into each non-empty series of `schema`, whatever its timestamp.
  Result<std::vector<Sample>> latest_for_schema(std::string_view schema) const override;
  Result<std::vector<CnSeriesPoints>> query_range_by_cn(const RangeQuery& query) const override;
  Result<RangeResult> query_range_by_device(const RangeQuery& query) const override;
  Result<std::map<Uuid, RangeResult>> query_range_per_instance(
      const RangeQuery& query, std::span<const Uuid> instances) const override;
  MetricsHealth health() const override;

  /// Appends each sample to its series, then trims that series at its front: samples older than
  /// the clock less the retention go, up to the first one that is not.
  Result<> insert(std::span<const Sample> samples) override;

 private:
  struct SeriesKey {
    std::string schema;
    Uuid cn;
    std::optional<Uuid> tenant, project, instance;
    std::string series;  ///< The empty label when the sample has none.
    std::optional<std::string> device;
    bool operator==(const SeriesKey&) const = default;
  };
  struct KeyHash {
    size_t operator()(const SeriesKey& key) const;
  };
  using Series = std::unordered_map<SeriesKey, std::deque<Sample>, KeyHash>;

  Time cutoff() const;

  const Duration retention_;
  const Clock& clock_;
  mutable std::mutex mutex_;
  mutable Series series_;
};

/// Groups samples by series label and buckets each group from the query's `since`.
RangeResult range_result(std::string_view schema, std::span<const Sample* const> samples,
                         const RangeQuery& query);

/// One point for each bucket of width `step` from `cursor` while before `end`: a counter's
/// per-bucket delta, or a gauge's last value, carried over empty buckets. Advances `cursor` past
/// the last bucket.
std::vector<SeriesPoint> bucket_samples(std::span<const Sample* const> samples, Time& cursor,
                                        Time end, Duration step);

}  // namespace corvel::metrics
