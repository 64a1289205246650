/*
 * Holds samples in one queue per series and turns them into bucketed points on demand. `insert`
 * files each sample under its schema and identity; the queries that return points validate, let
 * `collect` copy the matching samples out in time order, group pointers to the copies, and run
 * each group through `bucket_samples`. A group is treated as one counter or gauge, so the queries
 * that sum over sources bucket each source first and add afterwards. The copies must outlive the
 * groups, whose pointers and label views refer into them.
 */
#include "corveld-metrics/ring_store.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>

namespace corvel::metrics {
namespace {

using SampleRefs = std::vector<const Sample*>;

// The view points into the sample, so map keys made from it are valid only while the sample lives.
std::string_view label_of(const Sample& sample) {
  return sample.identity.series ? std::string_view(*sample.identity.series) : std::string_view();
}

SampleRefs refs_to(const std::vector<Sample>& samples) {
  SampleRefs refs;
  refs.reserve(samples.size());
  for (const auto& sample : samples) refs.push_back(&sample);
  return refs;
}

std::optional<Time> latest_of(std::span<const Sample* const> samples) {
  std::optional<Time> latest;
  for (const Sample* sample : samples) {
    if (!latest || sample->timestamp > *latest) latest = sample->timestamp;
  }
  return latest;
}

// Stops at the first sample that is recent enough, so an older one that arrived behind it stays
// until that one expires. The result tells `collect` whether the series can be erased.
bool trim_front(std::deque<Sample>& queue, Time cutoff) {
  while (!queue.empty() && queue.front().timestamp < cutoff) queue.pop_front();
  return queue.empty();
}

template <class Key>
std::vector<std::pair<Key, std::vector<SeriesPoint>>> bucket_groups(
    const std::map<Key, SampleRefs>& groups, const RangeQuery& query) {
  std::vector<std::pair<Key, std::vector<SeriesPoint>>> bucketed;
  for (const auto& [key, samples] : groups) {
    // `bucket_samples` advances its cursor, so each group starts from a fresh one. All groups
    // therefore get the same bucket starts, and their points can be added pairwise.
    Time cursor = query.since;
    bucketed.emplace_back(key, bucket_samples(samples, cursor, query.until, query.step));
  }
  return bucketed;
}

void accumulate(std::map<std::string, std::vector<SeriesPoint>>& sums, std::string label,
                std::vector<SeriesPoint> points) {
  // When the label is already present, `try_emplace` leaves its arguments unmoved, so `points` is
  // still whole for the addition below.
  auto [it, added] = sums.try_emplace(std::move(label), std::move(points));
  if (!added) add_points(it->second, points);
}

}  // namespace

size_t RingBufferStore::KeyHash::operator()(const SeriesKey& key) const {
  size_t hash = std::hash<std::string>()(key.schema);
  // Each step depends on the hash so far, so the same UUID as tenant or as project leads to
  // different results. An absent id is mixed in too, to keep its position.
  auto mix = [&](size_t value) { hash ^= value + 0x9e3779b97f4a7c15 + (hash << 6) + (hash >> 2); };
  auto mix_id = [&](const std::optional<Uuid>& id) {
    if (!id) return mix(0);
    mix(std::hash<std::string_view>()(
        {reinterpret_cast<const char*>(id->bytes.data()), id->bytes.size()}));
  };
  mix_id(key.cn);
  mix_id(key.tenant);
  mix_id(key.project);
  mix_id(key.instance);
  mix(std::hash<std::string>()(key.series));
  mix(key.device ? std::hash<std::string>()(*key.device) : 1);
  return hash;
}

RingBufferStore::RingBufferStore(Duration retention, const Clock& clock)
    : retention_(retention), clock_(clock) {}

Time RingBufferStore::cutoff() const {
  // A `Duration` spans 292 years, far inside the range of instants, so this cannot overflow.
  return clock_.now() - retention_;
}

Result<> RingBufferStore::insert(std::span<const Sample> samples) {
  // One cutoff serves the whole batch, and the clock is read before the lock is taken.
  const Time cutoff = this->cutoff();
  std::lock_guard lock(mutex_);
  for (const auto& sample : samples) {
    const auto& id = sample.identity;
    SeriesKey key{sample.schema.value,    id.cn_id, id.tenant_id, id.project_id, id.instance_id,
                  id.series.value_or(""), id.device};
    auto& queue = series_[std::move(key)];
    queue.push_back(sample);
    // The result is ignored: a sample already older than the cutoff can leave an empty queue in
    // the map. `collect` erases it later, and `latest_for_schema` has to skip it.
    trim_front(queue, cutoff);
  }
  return {};
}

Result<std::vector<Sample>> RingBufferStore::collect(const RangeQuery& query) const {
  const Time cutoff = this->cutoff();
  std::vector<Sample> selected;
  {
    std::lock_guard lock(mutex_);
    for (auto it = series_.begin(); it != series_.end();) {
      auto& [key, queue] = *it;
      // Trimming comes before the filter, so every query also sweeps expired samples out of series
      // it does not select.
      if (trim_front(queue, cutoff)) {
        it = series_.erase(it);
        continue;
      }
      // Advances before the filter so that its `continue` cannot stall the loop; `key` and `queue`
      // still refer to the current entry.
      ++it;
      // A filter that is not set selects everything. One that is set rejects a key lacking that
      // field, except that an empty `series` filter matches samples without a label, since their
      // key holds the empty string.
      if (key.schema != query.schema || (query.cn_id && key.cn != *query.cn_id) ||
          (query.tenant_id && key.tenant != query.tenant_id) ||
          (query.instance_id && key.instance != query.instance_id) ||
          (query.device && key.device != query.device) ||
          (query.series && key.series != *query.series)) {
        continue;
      }
      for (const auto& sample : queue) {
        // `until` is inclusive here, while `bucket_samples` starts no bucket at or after it. From
        // 0 to 30 in steps of 10, a sample at 30 is in no bucket but still counts as the latest;
        // with `until` at 25, the bucket starting at 20 takes a sample at 25.
        if (query.since <= sample.timestamp && sample.timestamp <= query.until) {
          selected.push_back(sample);
        }
      }
    }
    // The map yields series in no useful order, and `bucket_samples` needs ascending timestamps.
    std::ranges::stable_sort(selected, {}, &Sample::timestamp);
  }
  return selected;
}

Result<RangeResult> RingBufferStore::query_range(const RangeQuery& query) const {
  TRY(query.validate());
  const auto samples = TRY(collect(query));
  return range_result(query.schema, refs_to(samples), query);
}

Result<std::optional<Sample>> RingBufferStore::latest_in_range(const RangeQuery& query) const {
  TRY(query.validate());
  auto samples = TRY(collect(query));
  if (samples.empty()) return std::optional<Sample>();
  // Sorted, so the last holds the newest timestamp and was visited last among its equals.
  return std::optional<Sample>(std::move(samples.back()));
}

Result<std::vector<Sample>> RingBufferStore::latest_for_schema(std::string_view schema) const {
  std::vector<Sample> latest;
  std::lock_guard lock(mutex_);
  for (const auto& [key, queue] : series_) {
    // `back` on an empty queue would be undefined behaviour.
    if (key.schema == schema && !queue.empty()) latest.push_back(queue.back());
  }
  return latest;
}

Result<std::vector<CnSeriesPoints>> RingBufferStore::query_range_by_cn(
    const RangeQuery& query) const {
  TRY(query.validate());
  const auto samples = TRY(collect(query));

  using SourceKey = std::tuple<Uuid, std::string_view, std::optional<Uuid>, std::string_view>;
  // Each source is bucketed on its own because deltas make sense only within one counter. If one
  // instance goes from 100 to 110 and another from 500 to 505, the deltas 10 and 5 add up to 15;
  // in a single group the two counters would be subtracted from each other.
  std::map<SourceKey, SampleRefs> sources;
  for (const auto& sample : samples) {
    const auto& id = sample.identity;
    std::string_view device = id.device ? std::string_view(*id.device) : std::string_view();
    sources[{id.cn_id, label_of(sample), id.instance_id, device}].push_back(&sample);
  }

  std::map<std::pair<Uuid, std::string_view>, std::vector<SeriesPoint>> sums;
  for (auto& [key, points] : bucket_groups(sources, query)) {
    auto [it, added] = sums.try_emplace({std::get<0>(key), std::get<1>(key)}, std::move(points));
    if (!added) add_points(it->second, points);
  }

  std::vector<CnSeriesPoints> per_cn;
  for (auto& [key, points] : sums) {
    per_cn.push_back({key.first, std::string(key.second), std::move(points)});
  }
  return per_cn;
}

Result<RangeResult> RingBufferStore::query_range_by_device(const RangeQuery& query) const {
  TRY(query.validate());
  const auto samples = TRY(collect(query));

  using SourceKey =
      std::tuple<Uuid, std::optional<Uuid>, std::optional<std::string_view>, std::string_view>;
  std::map<SourceKey, SampleRefs> sources;
  for (const auto& sample : samples) {
    const auto& id = sample.identity;
    // An absent device stays apart from an empty one: without a device the series is named by its
    // label alone, while device "c1t2d0" with label "write_lat" becomes "c1t2d0/write_lat".
    // Sources on different CNs that end up with the same name are summed.
    std::optional<std::string_view> device;
    if (id.device) device = *id.device;
    sources[{id.cn_id, id.instance_id, device, label_of(sample)}].push_back(&sample);
  }

  std::map<std::string, std::vector<SeriesPoint>> sums;
  for (auto& [key, points] : bucket_groups(sources, query)) {
    const auto& [cn, instance, device, label] = key;
    accumulate(sums, device ? fmt::format("{}/{}", *device, label) : std::string(label),
               std::move(points));
  }

  RangeResult result{.schema = query.schema,
                     .since = query.since,
                     .until = query.until,
                     .step_seconds = query.step_seconds(),
                     .latest_sample_at = latest_of(refs_to(samples))};
  for (auto& [name, points] : sums) result.series.push_back({name, std::move(points)});
  return result;
}

Result<std::map<Uuid, RangeResult>> RingBufferStore::query_range_per_instance(
    const RangeQuery& query, std::span<const Uuid> instances) const {
  TRY(query.validate());
  std::map<Uuid, RangeResult> results;
  // Comes after validation, so an invalid query fails even when no instance is asked for.
  if (instances.empty()) return results;

  const std::set<Uuid> wanted(instances.begin(), instances.end());
  // Clearing the filter lets one `collect` serve all wanted instances, in a single pass under one
  // lock. An instance without samples in the range gets no entry in the result.
  RangeQuery any_instance = query;
  any_instance.instance_id.reset();
  const auto samples = TRY(collect(any_instance));

  std::map<Uuid, SampleRefs> groups;
  for (const auto& sample : samples) {
    const auto& instance = sample.identity.instance_id;
    if (instance && wanted.contains(*instance)) groups[*instance].push_back(&sample);
  }
  for (const auto& [instance, group] : groups) {
    results.emplace(instance, range_result(query.schema, group, query));
  }
  return results;
}

MetricsHealth RingBufferStore::health() const {
  return {.backend = "memory", .reachable = true};
}

// Expects samples in ascending time order, which the groups inherit. Samples that share a label
// form one group even when they come from different instances, and the series come out sorted by
// label.
RangeResult range_result(std::string_view schema, std::span<const Sample* const> samples,
                         const RangeQuery& query) {
  std::map<std::string_view, SampleRefs> groups;
  for (const Sample* sample : samples) groups[label_of(*sample)].push_back(sample);

  RangeResult result{.schema = std::string(schema),
                     .since = query.since,
                     .until = query.until,
                     .step_seconds = query.step_seconds(),
                     .latest_sample_at = latest_of(samples)};
  for (auto& [label, points] : bucket_groups(groups, query)) {
    result.series.push_back({std::string(label), std::move(points)});
  }
  return result;
}

std::vector<SeriesPoint> bucket_samples(std::span<const Sample* const> samples, Time& cursor,
                                        Time end, Duration step) {
  // The first sample decides for the whole group. Counter readings 100, 130, none, 150 in four
  // buckets give 0, 30, 0, 20; the same gauge readings give 100, 130, 130, 150.
  const bool counter = !samples.empty() && samples.front()->datum.is_counter();
  std::optional<double> previous;
  size_t next = 0;
  std::vector<SeriesPoint> points;
  while (cursor < end) {
    // A zero or negative step fails the check below at once and yields no points.
    const Time bucket_end = cursor + step;
    // An instant that stops at the end of its range would never pass `end`.
    if (bucket_end <= cursor) break;
    // `next` only moves forward, so samples must be sorted. The last one before the bucket's end
    // wins; earlier ones in the bucket are passed over.
    const Sample* last = nullptr;
    while (next < samples.size() && samples[next]->timestamp < bucket_end) last = samples[next++];

    double value = 0;
    if (last) {
      const double current = last->datum.as_double();
      if (counter) {
        // The first reading has no baseline and counts as 0. A counter that restarts, say from 150
        // to 20, also gives 0, and the next delta is taken from 20.
        value = previous ? std::max(current - *previous, 0.0) : 0;
        // `std::max` returns its first argument when that is NaN, so the clamp above does not
        // catch it.
        if (std::isnan(value)) value = 0;
      } else {
        value = current;
      }
      // Left alone by empty buckets, so the first delta after a gap covers the whole gap.
      previous = current;
    } else if (!counter) {
      value = previous.value_or(0);
    }
    points.push_back({cursor, value});
    cursor = bucket_end;
  }
  return points;
}

}  // namespace corvel::metrics
