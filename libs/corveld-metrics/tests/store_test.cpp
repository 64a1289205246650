/*
 * Checks how a ring store of metric samples trims, selects and buckets them, and how bucketed rows
 * are added up for a fleet. The fixture gives each of its tests a fresh store on a manual clock,
 * and five_minutes() supplies the usual window of five one-minute buckets. Tests that read data
 * insert gauges and counters, query, and compare the point values alone through values().
 * bucket_samples and fold_fleet are also called directly, without a store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-metrics/ring_store.hpp"
#include "fixtures.hpp"

namespace corvel::metrics {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<double> values(const std::vector<SeriesPoint>& points) {
  std::vector<double> out;
  for (const auto& point : points) out.push_back(point.value);
  return out;
}

std::string failure(const Error& error) {
  const auto* cause = error.find<MetricsStoreError>();
  return cause ? cause->message() : "not a store error: " + error.message();
}

RangeQuery five_minutes() {
  return {.schema = "corvel.cpu", .since = T0, .until = T0 + 5min, .step = 60s};
}

class RingStore : public ::testing::Test {
 protected:
  // The clock stands before the store because the store is built with it and reads it again later;
  // members are built in this order and destroyed in the reverse one.
  ManualClock clock{T0 + 1h};
  RingBufferStore store{RingBufferStore::DEFAULT_RETENTION, clock};
};

TEST_F(RingStore, BucketsTheExampleCounterAndGauge) {
  auto user = SampleIdentity{.cn_id = id(1), .series = "user"};
  auto load = SampleIdentity{.cn_id = id(1), .series = "load"};
  const std::vector<Sample> samples = {
      counter(T0 + 10s, 100, user), counter(T0 + 50s, 110, user), counter(T0 + 90s, 130, user),
      counter(T0 + 185s, 20, user), counter(T0 + 299s, 35, user), gauge(T0 + 10s, 1.5, load),
      gauge(T0 + 50s, 2.5, load),   gauge(T0 + 90s, 3.0, load),   gauge(T0 + 185s, 7.0, load),
      gauge(T0 + 299s, 4.0, load),  gauge(T0 + 300s, 9.0, load),
  };
  ASSERT_TRUE(store.insert(samples));

  auto result = store.query_range(five_minutes()).value();
  ASSERT_EQ(result.series.size(), 2u);
  EXPECT_EQ(result.series[0].name, "load");
  // A gauge bucket holds its last sample: 1.5 and 2.5 give 2.5. The empty third bucket repeats
  // 3.0, and the sample at 300 s is in no bucket, since the window's end is exclusive here.
  EXPECT_THAT(values(result.series[0].points), ElementsAre(2.5, 3.0, 3.0, 7.0, 4.0));
  EXPECT_EQ(result.series[1].name, "user");
  // A counter bucket holds the rise since the last sample before it: 130 - 110 = 20 and 35 - 20 =
  // 15. The first bucket has nothing before it, the third is empty and the fourth follows a fall
  // from 130 to 20, so these give 0.
  EXPECT_THAT(values(result.series[1].points), ElementsAre(0, 20, 0, 0, 15));
  EXPECT_EQ(result.series[1].points[4].timestamp, T0 + 4min);
  // The latest sample is looked up with the end included, so the one at 300 s counts although no
  // bucket shows it.
  EXPECT_EQ(result.latest_sample_at, T0 + 300s);
  EXPECT_THAT(
      record::to_json(result),
      ::testing::StartsWith(
          R"({"schema":"corvel.cpu","since":"2026-12-21T00:00:00Z","until":"2026-12-21T00:05:00Z",)"
          R"("step_seconds":60,"series":[{"name":"load")"));
  EXPECT_EQ(store.latest_in_range(five_minutes()).value()->datum.as_double(), 9.0);
}

TEST_F(RingStore, RefusesInvalidQueriesBeforeReadingAnything) {
  auto query = five_minutes();
  // The second case breaks two rules and shows that the window's order is reported before the
  // step. The last spans about 143 million steps of 365 days, far beyond the limit.
  struct Case {
    Time until;
    Duration step;
    std::string expected;
  } cases[] = {
      {T0, 60s, "invalid metrics query: until must be after since"},
      {T0 - 1s, 0s, "invalid metrics query: until must be after since"},
      {T0 + 5min, 0s, "invalid metrics query: step must be positive"},
      {T0 + 5min, -1s, "invalid metrics query: step must be positive"},
      {T0 + 1'000'001s, 1s, "invalid metrics query: the window holds more than 1000000 steps"},
      {Time::from_unix(int64_t{1} << 52), std::chrono::hours(24 * 365),
       "invalid metrics query: the window holds more than 1000000 steps"},
  };
  for (const auto& c : cases) {
    query.until = c.until;
    query.step = c.step;
    EXPECT_EQ(failure(store.query_range(query).error()), c.expected);
    EXPECT_EQ(failure(store.query_range_per_instance(query, {}).error()), c.expected);
  }
  query.until = T0 + 1'000'000s;
  query.step = 1s;
  EXPECT_TRUE(query.validate());
  query.step = 1ns;
  query.until = T0 + 1ms;
  EXPECT_TRUE(query.validate());
}

TEST_F(RingStore, SelectsBySeriesIdentityWithoutAProjectFilter) {
  const SampleIdentity identities[] = {
      {.cn_id = id(1), .tenant_id = id(5), .project_id = id(6)},
      {.cn_id = id(1), .tenant_id = id(5), .project_id = id(7)},
      {.cn_id = id(1), .series = ""},
      {.cn_id = id(2), .instance_id = id(9), .device = "c1t2d0"},
  };
  for (const auto& identity : identities) ASSERT_TRUE(store.insert({{gauge(T0, 1, identity)}}));

  auto count = [&](auto&& change) {
    RangeQuery query = five_minutes();
    change(query);
    return store.collect(query).value().size();
  };
  EXPECT_EQ(count([](RangeQuery&) {}), 4u);
  EXPECT_EQ(count([](RangeQuery& q) { q.tenant_id = id(5); }), 2u);
  // An empty series filter is the same as none: all four samples match.
  EXPECT_EQ(count([](RangeQuery& q) { q.series = ""; }), 4u);
  EXPECT_EQ(count([](RangeQuery& q) { q.series = "user"; }), 0u);
  EXPECT_EQ(count([](RangeQuery& q) { q.cn_id = id(2); }), 1u);
  EXPECT_EQ(count([](RangeQuery& q) { q.device = "c1t2d0"; }), 1u);
  EXPECT_EQ(count([](RangeQuery& q) { q.instance_id = id(8); }), 0u);
  EXPECT_EQ(count([](RangeQuery& q) { q.schema = "corvel.other"; }), 0u);
  // The samples lie at T0 itself: the window's start is inclusive, and a start one nanosecond
  // later loses them.
  EXPECT_EQ(count([](RangeQuery& q) { q.since = T0 + 1ns; }), 0u);

  // No series label and the empty label are one series; the other three stay apart.
  EXPECT_EQ(store.latest_for_schema("corvel.cpu").value().size(), 4u);
  ASSERT_TRUE(store.insert({{gauge(T0, 2, {.cn_id = id(1)})}}));
  EXPECT_EQ(store.latest_for_schema("corvel.cpu").value().size(), 4u);
  EXPECT_TRUE(store.latest_for_schema("corvel.none").value().empty());
}

TEST_F(RingStore, KeepsInsertionOrderAndTrimsBehindTheClock) {
  const auto a = SampleIdentity{.cn_id = id(1)};
  ASSERT_TRUE(
      store.insert({{gauge(T0 + 3min, 3, a), gauge(T0 + 1min, 1, a), gauge(T0 + 3min, 4, a)}}));
  auto collected = store.collect(five_minutes()).value();
  // Reading sorts by time, so 1 comes before 3 although it was inserted after it. Of the two
  // samples at 3 min the later arrival, 4, is the latest.
  EXPECT_EQ(collected[0].datum.as_double(), 1);
  EXPECT_EQ(collected[1].datum.as_double(), 3);
  EXPECT_EQ(store.latest_in_range(five_minutes()).value()->datum.as_double(), 4);
  EXPECT_EQ(store.latest_for_schema("corvel.cpu").value()[0].datum.as_double(), 4);

  // 23 hours old stays; 25 hours old goes in the same call; an expired sample behind a fresh one
  // stays until it reaches the front.
  const Time now = clock.now();
  const auto b = SampleIdentity{.cn_id = id(2)};
  ASSERT_TRUE(store.insert({{gauge(now - 23h, 1, b), gauge(now - 25h, 2, b)}}));
  RangeQuery day{.schema = "corvel.cpu", .since = now - 26h, .until = now, .step = 1h};
  // Three samples of a and both of b: b's expired one arrived behind the fresh one, so trimming
  // from the front does not reach it.
  EXPECT_EQ(store.collect(day).value().size(), 5u);
  ASSERT_TRUE(store.insert({{gauge(now - 25h, 3, {.cn_id = id(3)})}}));
  EXPECT_EQ(store.collect(day).value().size(), 5u);

  // A query trims what the clock has left behind, and drops the series it empties.
  clock.sleep(24h);
  // The window still covers the old samples, so the 0 comes from trimming: the youngest, at T0 +
  // 3min, is now 24 h 57 min old.
  EXPECT_EQ(store.collect(day).value().size(), 0u);
  EXPECT_TRUE(store.latest_for_schema("corvel.cpu").value().empty());
}

TEST_F(RingStore, HealthIsTheMemoryBackend) {
  EXPECT_EQ(record::to_json(store.health()), R"({"backend":"memory","reachable":true})");
  EXPECT_TRUE(store.insert({}));
}

TEST(BucketSamples, FollowsTheStepFromSince) {
  const std::vector<Sample> samples = {gauge(T0 + 150s, 5)};
  const std::vector<const Sample*> refs = {&samples[0]};
  Time cursor = T0;
  // Buckets before the first gauge sample read 0, and 5 is carried from the third on. The cursor
  // is moved to the end of the last bucket.
  EXPECT_THAT(values(bucket_samples(refs, cursor, T0 + 5min, 60s)), ElementsAre(0, 0, 5, 5, 5));
  EXPECT_EQ(cursor, T0 + 5min);

  cursor = T0;
  // Steps of 7 minutes do not divide 10: buckets start at 0 and 7, and the cursor ends at 14, past
  // the window's end.
  auto uneven = bucket_samples(refs, cursor, T0 + 10min, 7min);
  ASSERT_EQ(uneven.size(), 2u);
  EXPECT_EQ(uneven[1].timestamp, T0 + 7min);
  EXPECT_EQ(cursor, T0 + 14min);

  const std::vector<Sample> mixed = {gauge(T0, 1), counter(T0 + 90s, 40)};
  const std::vector<const Sample*> mixed_refs = {&mixed[0], &mixed[1]};
  cursor = T0;
  // The row is read as a gauge although its second sample is a counter: 40 is taken whole and
  // carried on, where a counter's empty bucket would read 0.
  EXPECT_THAT(values(bucket_samples(mixed_refs, cursor, T0 + 3min, 60s)), ElementsAre(1, 40, 40));

  RangeQuery query{.since = T0, .until = T0 + 1min, .step = 1500ms};
  EXPECT_EQ(query.step_seconds(), 1u);
  EXPECT_TRUE(range_result("x", {}, query).series.empty());
  EXPECT_FALSE(range_result("x", {}, query).latest_sample_at);
}

TEST_F(RingStore, SplitsByCnDeviceAndInstance) {
  auto on = [](int cn, std::optional<int> instance, std::optional<std::string> device,
               std::optional<std::string> series) {
    SampleIdentity identity{
        .cn_id = id(cn), .series = std::move(series), .device = std::move(device)};
    if (instance) identity.instance_id = id(*instance);
    return identity;
  };
  ASSERT_TRUE(store.insert({{
      counter(T0, 10, on(2, 8, "c1t2d0", "w")),
      counter(T0 + 1min, 15, on(2, 8, "c1t2d0", "w")),
      counter(T0, 100, on(2, 9, "c1t2d0", "w")),
      counter(T0 + 1min, 101, on(2, 9, "c1t2d0", "w")),
      gauge(T0, 2, on(1, 8, std::nullopt, std::nullopt)),
      gauge(T0 + 1min, 4, on(1, 9, "", std::nullopt)),
      gauge(T0 + 2min, 8, on(1, std::nullopt, "d", "w")),
  }}));

  RangeQuery query{.schema = "corvel.cpu", .since = T0, .until = T0 + 3min, .step = 60s};
  auto by_cn = store.query_range_by_cn(query).value();
  ASSERT_EQ(by_cn.size(), 3u);
  EXPECT_EQ(by_cn[0].cn_id, id(1));
  EXPECT_EQ(by_cn[0].series, "");
  // Each identity is bucketed alone and then added: instance 8 holds 2 throughout and instance 9
  // joins with 4 in the second minute, so 2, 2 + 4, 2 + 4.
  EXPECT_THAT(values(by_cn[0].points), ElementsAre(2, 6, 6));
  EXPECT_EQ(by_cn[1].series, "w");
  EXPECT_THAT(values(by_cn[1].points), ElementsAre(0, 0, 8));
  // The two counters rise by 5 and by 1. Read as one row, a step from 100 to 15 would look like a
  // restart.
  EXPECT_THAT(values(by_cn[2].points), ElementsAre(0, 6, 0));

  auto by_device = store.query_range_by_device(query).value();
  std::vector<std::string> names;
  for (const auto& series : by_device.series) names.push_back(series.name);
  // A slash joins device and series when a device is given, even an empty one, so the gauge
  // without a device has an empty name and the one with device "" is "/".
  EXPECT_THAT(names, ElementsAre("", "/", "c1t2d0/w", "d/w"));
  EXPECT_THAT(values(by_device.series[2].points), ElementsAre(0, 6, 0));
  EXPECT_EQ(by_device.latest_sample_at, T0 + 2min);

  // The list of wanted instances overrides the query's own: 9 is answered although the query names
  // 8. The repeated 9 gives one entry, and 4, which has no samples, gives none.
  query.instance_id = id(8);
  const Uuid wanted[] = {id(9), id(8), id(9), id(4)};
  auto per_instance = store.query_range_per_instance(query, wanted).value();
  ASSERT_EQ(per_instance.size(), 2u);
  EXPECT_EQ(per_instance.begin()->first, id(8));
  EXPECT_EQ(per_instance.at(id(9)).series.size(), 2u);
  EXPECT_TRUE(store.query_range_per_instance(query, {}).value().empty());

  auto fleet = fold_fleet(query, by_cn, false);
  EXPECT_EQ(fleet.members, 2u);
  ASSERT_EQ(fleet.series.size(), 2u);
  // By series, w adds 0, 0, 8 and 0, 6, 0. By CN, below, the first adds 2, 6, 6 and 0, 0, 8.
  EXPECT_THAT(values(fleet.series[1].points), ElementsAre(0, 6, 8));
  auto per_cn_fleet = fold_fleet(query, by_cn, true);
  EXPECT_EQ(per_cn_fleet.series[0].name, id(1).to_string());
  EXPECT_THAT(values(per_cn_fleet.series[0].points), ElementsAre(2, 6, 14));
}

TEST(FoldFleet, TheFirstContributionFixesTheLength) {
  RangeQuery query{.schema = "s", .step = 0s};
  auto points = [](std::initializer_list<double> list) {
    std::vector<SeriesPoint> made;
    for (double v : list) made.push_back({T0, v});
    return made;
  };
  // The empty row does not fix the length; the three points after it do, and the last two of the
  // five-point row are dropped. With the five-point row first, further down, the shorter one adds
  // to its front and the tail stays 1, 1.
  auto fleet = fold_fleet(query,
                          {{id(1), "a", {}},
                           {id(1), "a", points({1, 2, 3})},
                           {id(2), "a", points({1, 1, 1, 1, 1})},
                           {id(3), "b", points({4})}},
                          false);
  EXPECT_EQ(fleet.members, 3u);
  EXPECT_EQ(fleet.step_seconds, 1u);
  EXPECT_THAT(values(fleet.series[0].points), ElementsAre(2, 3, 4));
  auto longer_first = fold_fleet(
      query, {{id(2), "a", points({1, 1, 1, 1, 1})}, {id(1), "a", points({1, 2, 3})}}, false);
  EXPECT_THAT(values(longer_first.series[0].points), ElementsAre(2, 3, 4, 1, 1));
  EXPECT_EQ(fold_fleet(query, {}, false).members, 0u);
}

}  // namespace
}  // namespace corvel::metrics
