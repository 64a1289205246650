/*
 * Checks the parser for labelled reservoir sizes, which reads four known labels in any order and
 * reports the first problem by label.
 */
#include "corveld-cn-platform/vesprix/reservoir.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corvel::cn_platform {
namespace {

TEST(ParseQuery, ReadsTheFourLabelsInAnyOrderAndIgnoresTheRest) {
  const auto state = parse_query(
      "Size limit MiB:\t4096\r\nnot a field\n\nFree MiB:   \t0\nOther MiB:\tx\n"
      "Transient Allocated MiB:\t+2\nAllocated MiB:\t7\nAllocated MiB:\t8");
  ASSERT_TRUE(state) << state.error().joined();
  // The later Allocated MiB line replaces the earlier one, so 8 wins over 7. The x of the unknown
  // label is not parsed and causes no error.
  EXPECT_EQ(
      *state,
      (ReservoirState{.free_mib = 0, .alloc_mib = 8, .transient_alloc_mib = 2, .limit_mib = 4096}));
  EXPECT_EQ(record::to_json(record::to_value(*state)),
            R"({"alloc_mib":8,"free_mib":0,"limit_mib":4096,"transient_alloc_mib":2})");
}

TEST(ParseQuery, FailsAtTheFirstBadValueOrTheFirstMissingLabel) {
  // A bad value fails at once, even if a good line with the same label follows. Missing labels are
  // checked afterwards in a fixed order, so Allocated MiB is named although Size limit MiB is
  // absent too.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Free MiB:\t\nFree MiB:\t5\n", "rsrvrctl value for Free MiB is not a number: "},
      {"Free MiB:\t-1\n", "rsrvrctl value for Free MiB is not a number: -1"},
      {"Free MiB:\t1\nTransient Allocated MiB:\t1\n",
       "rsrvrctl query output missing field: Allocated MiB"},
      {"Free MiB\t1\n", "rsrvrctl query output missing field: Free MiB"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(parse_query(text).error().joined(), message) << text;
  }
}

}  // namespace
}  // namespace corvel::cn_platform
