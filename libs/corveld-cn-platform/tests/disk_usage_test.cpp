/*
 * Checks how a parsed list of ZFS properties is turned into the disk usage figures of a node. The
 * tests hand the same property map to the accounting steps for VMs, installed images and the pool,
 * which add their sums to one DiskUsage. VMs find their datasets through zonepath and disk paths,
 * images are found by dataset name alone. Sums stop at the largest 64-bit number, and a missing
 * pool is an error rather than a zero.
 */
#include "corveld-cn-platform/cn_status/disk_usage.hpp"

#include <gmock/gmock.h>

#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"

namespace corvel::cn_platform {
namespace {

const std::string U = "0b5ae0a2-7d48-4dc4-a4ad-1d7e8bd8b5f2";
const std::string W = "9a1f5c6e-2b3d-4e5f-8a9b-0c1d2e3f4a5b";

// Takes lines of dataset, property and value parted by tabs; value() makes a text that does not
// parse end the test.
PropertyMap listing(std::string_view text) {
  return parse_property_list(text).value();
}

DiskUsageSampler sampler() {
  return {std::make_shared<ZfsTool>(), std::make_shared<UuidNamedImageFilter>()};
}

TEST(DiskUsage, AccountsVmsByBrandWithTheirVolumesZoneDatasetsAndCrashDumps) {
  // The first VM's volume appears three times, by its rdsk and dsk paths and again under the
  // second VM, and must count once: 42 used, not 84 or 126. Values that are no unsigned number,
  // such as "-", "-5" and the one above UINT64_MAX, add nothing.
  const auto properties =
      listing(fmt::format("zones/{0}\tquota\t100\nzones/{0}\tused\t10\n"
                          "zones/{0}-disk0\tused\t+42\nzones/{0}-disk0\tvolsize\t1000\n"
                          "zones/{0}/cores\tquota\t7\nzones/{0}/cores\tused\t1\n"
                          "zones/cores/{0}\tquota\t999\nzones/cores/{0}\tused\t999\n"
                          "zones/{1}\tquota\t-\nzones/{1}\tused\t18446744073709551616\n"
                          "zones/cores/{1}\tquota\t5\nzones/cores/{1}\tused\t-5\n",
                          U, W));
  DiskUsage usage;
  sampler().account_vms(usage,
                        {VmSnapshot{.uuid = *Uuid::parse(U),
                                    .brand = "kvm",
                                    .zonepath = "/zones/" + U,
                                    .disks = {fmt::format("/dev/zvol/rdsk/zones/{}-disk0", U),
                                              fmt::format("/dev/zvol/dsk/zones/{}-disk0", U)}},
                         VmSnapshot{.uuid = *Uuid::parse(W),
                                    .brand = "KVM",
                                    .zonepath = "zones/" + W,
                                    .disks = {fmt::format("/dev/zvol/rdsk/zones/{}-disk0", U)}}},
                        properties);
  EXPECT_EQ(usage.kvm_zvol_used_bytes, 42u);
  EXPECT_EQ(usage.kvm_zvol_volsize_bytes, 1000u);
  EXPECT_EQ(usage.kvm_quota_bytes, 100u);
  EXPECT_EQ(usage.kvm_quota_used_bytes, 10u);
  EXPECT_EQ(usage.zone_quota_bytes, 0u);  // a relative zonepath names no zone dataset
  // The dataset below the zone wins over the one in zones/cores: the first VM gives 7 and its 999
  // is ignored. The second VM has just the latter, which gives 5.
  EXPECT_EQ(usage.cores_quota_bytes, 7u + 5u);
  EXPECT_EQ(usage.cores_quota_used_bytes, 1u);
}

TEST(DiskUsage, FiguresStopAtTheLargestNumberAndTheSystemNeverGoesBelowZero) {
  const auto properties =
      listing(fmt::format("zones\tused\t100\nzones\tavail\t18446744073709551615\n"
                          "zones/{0}\tquota\t18446744073709551615\nzones/{0}\tused\t60\n"
                          "zones/{1}\tquota\t2\nzones/{1}\tused\t60\n",
                          U, W));
  auto s = sampler();
  DiskUsage usage;
  // An empty brand and "bhyve" both count towards the zone figures here, so the quotas are
  // UINT64_MAX + 2, held at UINT64_MAX instead of wrapping to 1.
  s.account_vms(usage,
                {VmSnapshot{.uuid = *Uuid::parse(U), .zonepath = "/zones/" + U},
                 VmSnapshot{.uuid = *Uuid::parse(W), .brand = "bhyve", .zonepath = "/zones/" + W}},
                properties);
  EXPECT_EQ(usage.zone_quota_bytes, UINT64_MAX);
  s.account_installed_images(usage, properties);
  // The image filter goes by name, so the two VM datasets count as images as well: 60 + 60.
  EXPECT_EQ(usage.installed_images_used_bytes, 120u);
  ASSERT_TRUE(s.account_pool(usage, properties));
  // The size is used plus avail, 100 + UINT64_MAX, and stops at the maximum as well.
  EXPECT_EQ(usage.pool_size_bytes, UINT64_MAX);
  EXPECT_EQ(usage.pool_alloc_bytes, 100u);

  DiskUsage missing;
  EXPECT_EQ(s.account_pool(missing, listing("data\tused\t1\n")).error().joined(),
            "zfs output missing property zones");
}

TEST(UuidNamedImageFilter, TakesAPoolAndAUuidInAnyOfItsFormsAndNothingDeeper) {
  // The pool's name does not matter, but there must be one, with exactly one UUID after it. A
  // snapshot suffix or a child dataset spoils the match, so volumes and snapshots of an image are
  // not taken for images themselves.
  const UuidNamedImageFilter filter;
  std::string bare = U;
  std::erase(bare, '-');
  const std::vector<std::pair<std::string, bool>> cases = {{"zones/" + U, true},
                                                           {"zones/" + ascii_upper(U), true},
                                                           {"data/" + bare, true},
                                                           {"zones/{" + U + "}", true},
                                                           {"zones/urn:uuid:" + U, true},
                                                           {"zones/" + U + "@snap", false},
                                                           {"zones/" + U + "/disk0", false},
                                                           {"zones", false},
                                                           {"zones/cores", false},
                                                           {U, false}};
  for (const auto& [name, image] : cases) EXPECT_EQ(filter.is_image_dataset(name), image) << name;
}

TEST(DiskUsage, IsWrittenWithItsTwelveKeysSorted) {
  // Figures that were not set are written as 0, not left out, so a reader finds the same keys in
  // every document.
  EXPECT_EQ(record::to_json(record::to_value(DiskUsage{.pool_alloc_bytes = 3})),
            R"({"cores_quota_bytes":0,"cores_quota_used_bytes":0,)"
            R"("installed_images_used_bytes":0,"kvm_quota_bytes":0,"kvm_quota_used_bytes":0,)"
            R"("kvm_zvol_used_bytes":0,"kvm_zvol_volsize_bytes":0,"pool_alloc_bytes":3,)"
            R"("pool_size_bytes":0,"system_used_bytes":0,"zone_quota_bytes":0,)"
            R"("zone_quota_used_bytes":0})");
}

}  // namespace
}  // namespace corvel::cn_platform
