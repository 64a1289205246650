#include "corveld-cn-platform/cn_status/capacity.hpp"

#include <gmock/gmock.h>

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
  const std::vector<std::pair<std::string_view, std::optional<uint64_t>>> cases = {
      {"max", UINT64_MAX}, {"zero", 0},      {"spaced", 42},   {"plus", 7},
      {"negative", {}},    {"fraction", {}}, {"exponent", {}}, {"flag", {}},
      {"word", {}},        {"over", {}},     {"empty", {}},    {"missing", {}},
  };
  for (const auto& [member, expected] : cases) {
    EXPECT_EQ(sysinfo_num(document, member), expected) << member;
  }
  EXPECT_EQ(sysinfo_num(*record::from_json("[1]"), "0"), std::nullopt);
}

TEST(ZpoolSample, AddsFreeAndAllocatedSaturatingAndCountsOnlyTextOfDigits) {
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

}  // namespace
}  // namespace corvel::cn_platform
