/*
 * Pins the JSON form of a run, where an absent value is written as null or its key is left out,
 * and the member-by-member order of datasets.
 */
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-metering/observation_run.hpp"

namespace corvel::metering {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(VmObservationRun, AbsentMembersAreNullExceptTheSilo) {
  VmObservationRun run{.datasets = {{.name = "zones/a"}}};

  std::string json = record::to_json(run);
  EXPECT_THAT(json, HasSubstr(R"("cpu_cap":null,"memory_bytes":null)"));
  EXPECT_THAT(json, HasSubstr(R"("path":null,"kind":"filesystem","volsize_bytes":null)"));
  EXPECT_THAT(json, Not(HasSubstr("silo_id")));
  EXPECT_TRUE(record::from_json<VmObservationRun>(json).value() == run);

  // Presence decides, not value: a default-constructed id still puts the key in the output.
  run.silo_id = Uuid{};
  EXPECT_THAT(record::to_json(run), HasSubstr("silo_id"));
}

TEST(MeteringDataset, SortsMemberByMemberWithAbsentValuesFirst) {
  using enum MeteringDatasetKind;
  // An absent path sorts before an empty one, kind outranks quota_bytes (Filesystem with 9
  // precedes Volume with none), and "é" comes last because its UTF-8 bytes are above ASCII.
  const std::vector<MeteringDataset> sorted = {
      {.name = "a", .kind = Volume},
      {.name = "a", .path = "", .kind = Filesystem, .quota_bytes = 9},
      {.name = "a", .path = "", .kind = Volume},
      {.name = "a", .path = "", .kind = Volume, .volsize_bytes = 0},
      {.name = "ab"},
      {.name = "é"},
  };

  std::vector<MeteringDataset> datasets(sorted.rbegin(), sorted.rend());
  std::ranges::sort(datasets);
  EXPECT_EQ(record::to_json(datasets), record::to_json(sorted));
}

}  // namespace
}  // namespace corvel::metering
