/*
 * Builds the typed errors of a store, checks the window of a range query and folds per-CN series
 * into fleet-wide ones. `fold_fleet` does not call `validate`: it copies the query's window into
 * its result and adds points by position, so its entries must share one bucket grid. The record
 * declarations at the end pair the result structs with their field lists.
 */
#include "corveld-metrics/store.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/number.hpp"
#include "corvel-record/table.hpp"

namespace corvel::metrics {

std::string MetricsStoreError::message() const {
  switch (kind) {
    case Kind::Unavailable:
      return fmt::format("metrics storage unavailable: {}", detail);
    case Kind::InvalidQuery:
      return fmt::format("invalid metrics query: {}", detail);
    case Kind::UnknownSchema:
      return fmt::format("unknown schema: {}", detail);
  }
  // The switch has no default, so a new `Kind` needs its own case: getting here is undefined
  // behaviour.
  std::unreachable();
}

Error MetricsStoreError::unavailable(std::string detail) {
  return Error::of(MetricsStoreError{Kind::Unavailable, std::move(detail)});
}

Error MetricsStoreError::invalid_query(std::string detail) {
  return Error::of(MetricsStoreError{Kind::InvalidQuery, std::move(detail)});
}

Error MetricsStoreError::unknown_schema(std::string detail) {
  return Error::of(MetricsStoreError{Kind::UnknownSchema, std::move(detail)});
}

Result<> RangeQuery::validate() const {
  if (until <= since) return MetricsStoreError::invalid_query("until must be after since");
  // Has to stay ahead of the division below, which a zero step would break.
  if (step <= Duration::zero()) return MetricsStoreError::invalid_query("step must be positive");
  // In 128 bits, since a window may be longer than the longest `Duration`.
  const int128 window = (int128{until.unix_seconds()} - since.unix_seconds()) * 1'000'000'000 +
                        until.subsec_nanos() - since.subsec_nanos();
  // Rounds up so that a partial last bucket counts: 150 s in steps of 60 s gives 3. The first
  // check has already made `window` positive.
  const int128 buckets = (window + step.count() - 1) / step.count();
  if (buckets > static_cast<int128>(MAX_QUERY_POINTS)) {
    return MetricsStoreError::invalid_query(
        fmt::format("the window holds more than {} steps", MAX_QUERY_POINTS));
  }
  return {};
}

uint64_t RangeQuery::step_seconds() const {
  // A step of 250 ms has 0 whole seconds and is reported as 1; 1500 ms is reported as 1 too.
  return static_cast<uint64_t>(std::max<int64_t>(whole_seconds(step), 1));
}

// Stops at the shorter length. With 3 points in `into` and 5 in `points`, the last two are
// dropped; the other way round, the tail of `into` keeps its values.
void add_points(std::vector<SeriesPoint>& into, const std::vector<SeriesPoint>& points) {
  const size_t shared = std::min(into.size(), points.size());
  for (size_t i = 0; i < shared; ++i) into[i].value = points[i].value + into[i].value;
}

FleetRangeResult fold_fleet(const RangeQuery& query, std::vector<CnSeriesPoints> per_cn,
                            bool by_cn) {
  std::set<Uuid> members;
  std::map<std::string, std::vector<SeriesPoint>> sums;
  for (auto& entry : per_cn) {
    // Counted before the points are looked at, so a CN with an empty series is still a member. The
    // set keeps a CN with several series from counting twice.
    members.insert(entry.cn_id);
    auto& sum = sums[by_cn ? entry.cn_id.to_string() : std::move(entry.series)];
    // An empty first contribution leaves the slot empty, so the next entry is moved in whole
    // instead of being cut to zero length by `add_points`.
    if (sum.empty()) {
      sum = std::move(entry.points);
    } else {
      add_points(sum, entry.points);
    }
  }

  FleetRangeResult fleet{.members = members.size(),
                         .schema = query.schema,
                         .since = query.since,
                         .until = query.until,
                         .step_seconds = query.step_seconds()};
  // The map hands out its names sorted, so the result does not depend on the order of `per_cn`.
  for (auto& [name, points] : sums) fleet.series.push_back({name, std::move(points)});
  return fleet;
}

CORVEL_RECORD(RangeResult,
              doc("Result of a range query. One entry per distinct series label seen in the "
                  "window (e.g. `user`, `system`, `iowait`)."),
              FIELD(schema), FIELD(since), FIELD(until), FIELD(step_seconds), FIELD(series),
              NOT_ON_WIRE(latest_sample_at));

CORVEL_RECORD(CnSeriesPoints, doc("One `(cn, series)` pair of a per-CN range query."), FIELD(cn_id),
              FIELD(series), FIELD(points));

CORVEL_RECORD(FleetRangeResult,
              doc("A folded fleet range: `members` counts the CNs that contributed."),
              FIELD(members), FIELD(schema), FIELD(since), FIELD(until), FIELD(step_seconds),
              FIELD(series));

CORVEL_RECORD(MetricsHealth, omit_absent,
              FIELD(backend).doc("Backend kind: `memory` or `clickhouse`."),
              FIELD(endpoint).doc("Endpoint URL for remote backends; `None` for in-memory."),
              FIELD(reachable).doc("Whether the backend answered a cheap liveness probe."),
              FIELD(detail).doc("Error detail when `reachable` is false."));

}  // namespace corvel::metrics
