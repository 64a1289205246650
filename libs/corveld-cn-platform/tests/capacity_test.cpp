/*
 * Checks how sysinfo members and pool listing rows become capacity figures. A sysinfo member that
 * is no unsigned 64-bit number gives nothing, while an unreadable pool column counts as zero and
 * the pool is still reported. Pool samples come from a snapshot that a manual clock can age; a
 * stale or failing one yields an empty list and a log line.
 */
#include "corveld-cn-platform/cn_status/capacity.hpp"

#include <gmock/gmock.h>

#include "corvel-base/log.hpp"
#include "corvel-record/json.hpp"

namespace corvel::cn_platform {
namespace {

using record::Object;
using record::Value;

TEST(SysinfoNum, ReadsUnsignedIntegersAndTheirTrimmedText) {
  const Value document = *record::from_json(R"({
      "max": 18446744073709551615, "zero": 0, "spaced": " 42\t", "plus": "+7",
      "negative": -1, "fraction": 1.5, "exponent": 1e3, "flag": true, "word": "lots",
      "over": "18446744073709551616", "empty": ""})");
  // The limit is exact: UINT64_MAX is read, and text one above it is refused rather than cut down.
  // 1e3 is refused too, although its value is whole.
  const std::vector<std::pair<std::string_view, std::optional<uint64_t>>> cases = {
      {"max", UINT64_MAX}, {"zero", 0},      {"spaced", 42},   {"plus", 7},
      {"negative", {}},    {"fraction", {}}, {"exponent", {}}, {"flag", {}},
      {"word", {}},        {"over", {}},     {"empty", {}},    {"missing", {}},
  };
  for (const auto& [member, expected] : cases) {
    EXPECT_EQ(sysinfo_num(document, member), expected) << member;
  }
  // An array has no members, so "0" is not taken as an index that would find the 1.
  EXPECT_EQ(sysinfo_num(*record::from_json("[1]"), "0"), std::nullopt);
}

TEST(ZpoolSample, AddsFreeAndAllocatedSaturatingAndCountsOnlyTextOfDigits) {
  // The second row holds its free space as a JSON number, which counts as 0, so the total is 0 +
  // 900. Text is not trimmed here, unlike in sysinfo_num: " 5" counts as 0.
  const std::vector<std::pair<Object, ZpoolSample>> cases = {
      {Object{{"name", "zones"}, {"free", "100"}, {"allocated", "900"}},
       {"zones", "ssd", 1000, 100}},
      {Object{{"name", "zones"}, {"free", Value::natural(100)}, {"allocated", "900"}},
       {"zones", "ssd", 900, 0}},
      {Object{{"name", "zones"}, {"free", "18446744073709551615"}, {"allocated", "2"}},
       {"zones", "ssd", UINT64_MAX, UINT64_MAX}},
      {Object{{"name", "zones"}, {"free", " 5"}, {"allocated", "-"}}, {"zones", "ssd", 0, 0}},
  };
  for (const auto& [row, expected] : cases)
    EXPECT_EQ(zpool_sample(row), expected) << Value(row).to_string();
  EXPECT_EQ(record::to_json(zpool_sample(cases[0].first)),
            R"({"name":"zones","class":"ssd","total_bytes":1000,"free_bytes":100})");
}

TEST(ZpoolSamples, ReportsEveryListedPoolOrNoneWhenStaleOrFailing) {
  using namespace std::chrono_literals;
  ManualClock clock;
  const std::vector<PoolStats> pools = {
      {.name = "zones", .list_row = Object{{"name", "zones"}, {"free", "1"}, {"allocated", "2"}}},
      {.name = "data", .list_row = Object{{"name", "data"}}}};
  const auto fresh = PoolSnapshot::make(clock, 10s, pools, std::nullopt);
  EXPECT_EQ(zpool_samples(fresh, clock),
            (std::vector<ZpoolSample>{{"zones", "ssd", 3, 1}, {"data", "ssd", 0, 0}}));
  EXPECT_TRUE(zpool_samples(PoolSnapshot::make(clock, 10s, {}, std::nullopt), clock).empty());

  const auto failing = PoolSnapshot::make(clock, 10s, pools, CommandFailure{.error = "down"});
  testing::internal::CaptureStderr();
  ::setenv("CORVEL_TEST_LOG", "warn", 1);
  init_logging("CORVEL_TEST_LOG", "off");
  EXPECT_TRUE(zpool_samples(failing, clock).empty());
  // The snapshot still carries its failure, but at 51 s against an interval of 10 s it is reported
  // as stale: age is judged before failure.
  clock.sleep(51s);
  EXPECT_TRUE(zpool_samples(failing, clock).empty());
  init_logging("CORVEL_TEST_LOG_UNSET", "off");
  const auto log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::HasSubstr("zpool list is failing; reporting no zpools error=\"down\""));
  EXPECT_THAT(log, testing::HasSubstr("pool stats snapshot is stale; reporting no zpools\n"));
  EXPECT_EQ(std::ranges::count(log, '\n'), 2);
}

}  // namespace
}  // namespace corvel::cn_platform
