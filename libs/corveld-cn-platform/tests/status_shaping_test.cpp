/*
 * Pins how VM records, pool snapshots and disk rows are turned into status data, without running a
 * host tool. Each case hands literals or hand-built structs to a free function and compares the
 * outcome, often as JSON text, so key order and explicit nulls are part of what is checked. The
 * `vms` helper builds the record array that the VM cases start from.
 */
#include "corveld-cn-platform/cn_status/status_shaping.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corvel::cn_platform {
namespace {

using namespace std::chrono_literals;

// For literals known to hold a JSON array: the result is unwrapped without a check.
record::Array vms(std::string_view json) {
  return record::from_json<record::Array>(json).value();
}

TEST(VmsForPost, KeepsCountedVmsWithAUuidCutToThePostedFields) {
  // Of the two "a" records the later one's alias stands. Only the boolean true in
  // `do_not_inventory` drops a VM, so "b" with the text "true" stays and "c" goes. The numeric
  // uuid and the bare 7 name no VM and are passed over.
  const auto posted = vms_for_post(vms(R"([
      {"uuid": "a", "alias": "old"},
      {"uuid": "a", "alias": "web", "quota": null, "zonepath": "/zones/a", "disks": [],
       "internal_metadata": {"corveld:id": 1, "corveld": 2, "Corveld:x": 3, "other": 4},
       "do_not_inventory": false},
      {"uuid": "b", "do_not_inventory": "true", "internal_metadata": null},
      {"uuid": "c", "do_not_inventory": true},
      {"uuid": 42}, 7])"));
  // A null quota is posted as null, while null metadata becomes an empty object. Metadata keys
  // need the exact prefix `corveld:`, so "corveld" without the colon and the capitalised
  // "Corveld:x" are left out.
  EXPECT_EQ(record::to_json(posted),
            R"({"a":{"alias":"web","internal_metadata":{"corveld:id":1},"quota":null,"uuid":"a"},)"
            R"("b":{"internal_metadata":{},"uuid":"b"}})");
  EXPECT_TRUE(vms_for_post({}).empty());
  // The bare prefix with nothing after it still counts as a managed key.
  EXPECT_EQ(record::to_json(managed_identity_only(
                *record::from_json(R"({"corveld:":1,"corveld:x":2,"corveld":3})")->as_object())),
            R"({"corveld:":1,"corveld:x":2})");
}

TEST(PoolFailuresField, WritesEachFailureWithItsPoolOrNull) {
  // This instant is 2026-01-01 00:00:00 UTC plus half a second, hence the `.500` in the expected
  // text.
  ManualClock clock(Time::from_unix(1'767'225'600, 500'000'000));
  const auto failure = CommandFailure{.error = "down", .since = clock.now(), .consecutive = 3};
  // With nothing failing there is no field at all, rather than an empty array.
  EXPECT_EQ(pool_failures_field(PoolSnapshot::make(clock, 10s, {}, std::nullopt)), std::nullopt);
  const auto field = pool_failures_field(PoolSnapshot::make(
      clock, 10s, {PoolStats{.name = "zones", .zfs_list_failure = failure}}, failure));
  // The failure of the snapshot as a whole comes first, with a null pool; the one held by a pool
  // follows under that pool's name.
  EXPECT_EQ(record::to_json(*field),
            R"([{"command":"zpool list","consecutive":3,"error":"down","pool":null,)"
            R"("since":"2026-01-01T00:00:00.500+00:00"},)"
            R"({"command":"zfs list","consecutive":3,"error":"down","pool":"zones",)"
            R"("since":"2026-01-01T00:00:00.500+00:00"}])");
}

TEST(AssignPoolMembership, NamesThePoolAndTheGroupOfEachDisk) {
  std::vector<DiskHealth> disks{{.device = "c1"},
                                {.device = "c2"},
                                {.device = "c3"},
                                {.device = "c4"},
                                {.device = "c9", .pool = std::string("kept")}};
  // Depth tells the role: 0 is the pool, 1 a group or a disk directly under the pool, 2 a member.
  // c4 follows c3, which is itself a disk, so c4 gets a pool but no group. c9 is in no pool listed
  // here and keeps the one it came with.
  const std::vector<PoolStatus> pools{{.name = "zones",
                                       .devices = {{.depth = 0, .name = "zones"},
                                                   {.depth = 1, .name = "mirror-0"},
                                                   {.depth = 2, .name = "c1"},
                                                   {.depth = 2, .name = "c2"},
                                                   {.depth = 1, .name = "c3"},
                                                   {.depth = 2, .name = "c4"}}}};
  assign_pool_membership(disks, pools);
  std::vector<std::string> seen;
  for (const auto& d : disks) {
    seen.push_back(fmt::format("{} {} {}", d.device, d.pool.value_or("-"), d.vdev.value_or("-")));
  }
  EXPECT_THAT(seen, testing::ElementsAre("c1 zones mirror-0", "c2 zones mirror-0", "c3 zones -",
                                         "c4 zones -", "c9 kept -"));
}

TEST(VmSnapshotsForDiskUsage, TakesVmsWithAUuidAndTheirDiskPaths) {
  // Undashed upper case and braces are both read as a uuid, but a leading space is not, so two of
  // the four records remain.
  const auto snapshots = vm_snapshots_for_disk_usage(vms(R"([
      {"uuid": "0B5AE0A27D484DC4A4AD1D7E8BD8B5F2", "brand": "kvm", "zonepath": "/zones/x",
       "disks": [{"path": "/dev/zvol/rdsk/zones/x-disk0"}, {"path": 1}, "no"]},
      {"uuid": "{0b5ae0a2-7d48-4dc4-a4ad-1d7e8bd8b5f2}", "brand": 3, "disks": {"path": "p"}},
      {"uuid": " 0b5ae0a2-7d48-4dc4-a4ad-1d7e8bd8b5f2"}, {"uuid": "nope"}])"));
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].uuid.to_string(), "0b5ae0a2-7d48-4dc4-a4ad-1d7e8bd8b5f2");
  EXPECT_EQ(snapshots[0].brand, "kvm");
  // The numeric path and the bare string are skipped without losing the valid path beside them.
  EXPECT_THAT(snapshots[0].disks, testing::ElementsAre("/dev/zvol/rdsk/zones/x-disk0"));
  EXPECT_EQ(snapshots[1].brand, std::nullopt);
  EXPECT_TRUE(snapshots[1].disks.empty());
}

TEST(UnixSecondsToRfc3339, WritesWholeSecondsOrNothingOutsideTheCalendar) {
  EXPECT_EQ(unix_seconds_to_rfc3339(0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(unix_seconds_to_rfc3339(-1), "1969-12-31T23:59:59+00:00");
  EXPECT_EQ(unix_seconds_to_rfc3339(1'767'225'661), "2026-01-01T00:01:01+00:00");
  // Both extremes lie far outside the years the format can write, so the answer is absent instead
  // of a wrapped date.
  EXPECT_EQ(unix_seconds_to_rfc3339(INT64_MAX), std::nullopt);
  EXPECT_EQ(unix_seconds_to_rfc3339(INT64_MIN), std::nullopt);
}

}  // namespace
}  // namespace corvel::cn_platform
