/*
 * Exercises the layout tool from disk lists to finished proposals: automatic choices, operator
 * choices, refusals with their exact messages, and the helpers for exclusion, size classes and
 * sysinfo. The numbered disks from `disks` and `equal` let expected lists be checked by name. The
 * figures depend on the spare and width rules working together, so a change to one rule can move
 * several rows.
 */
#include "corveld-disk-layout/layout.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-disk-layout/roles.hpp"
#include "corveld-disk-layout/sysinfo.hpp"

namespace corveld_disk_layout {
namespace {

using testing::ElementsAre;
using Names = std::vector<std::string>;

/// Disks d01, d02, ... of the given sizes.
std::vector<DiskInfo> disks(std::vector<uint64_t> sizes) {
  // Two digits keep name order equal to creation order up to 99 disks, which matters because equal
  // sizes are sorted by name.
  std::vector<DiskInfo> made;
  for (size_t i = 0; i < sizes.size(); ++i)
    made.push_back({fmt::format("d{:02}", i + 1), sizes[i]});
  return made;
}

std::vector<DiskInfo> equal(size_t count, uint64_t size_gb = 1000) {
  return disks(std::vector<uint64_t>(count, size_gb));
}

// One row of input and expected outcome; `storage` counts the disks in vdevs, so spares are not
// part of it.
struct Proposal {
  size_t count;
  uint64_t size_gb;
  LayoutKind layout;
  uint32_t width, spares;
  size_t storage;
};

// Up to 6 disks the count alone decides; beyond that the disk size matters too: 8 disks of 1000 GB
// give mirrors with 2 spares, the same 8 at 2000 GB one raidz2 vdev. Seventeen disks start with 17
// / 12 = 1 spare, and 8 is the smallest width from 7 that divides the other 16.
TEST(Propose, PicksTheToolsLayoutForEqualDisks) {
  const Proposal cases[] = {
      {1, 1000, LayoutKind::Single, 1, 0, 1},   {2, 1000, LayoutKind::Mirror, 2, 0, 2},
      {3, 1000, LayoutKind::Raidz1, 3, 0, 3},   {4, 1000, LayoutKind::Raidz1, 4, 0, 4},
      {5, 1000, LayoutKind::Raidz2, 5, 0, 5},   {6, 1000, LayoutKind::Raidz2, 6, 0, 6},
      {7, 1000, LayoutKind::Mirror, 2, 1, 6},   {8, 1000, LayoutKind::Mirror, 2, 2, 6},
      {16, 1000, LayoutKind::Mirror, 2, 2, 14}, {17, 1000, LayoutKind::Raidz2, 8, 1, 16},
      {8, 2000, LayoutKind::Raidz2, 8, 0, 8},   {12, 2000, LayoutKind::Raidz2, 11, 1, 11},
  };
  for (const auto& c : cases) {
    const auto layout = propose(equal(c.count, c.size_gb)).value();
    const auto name = fmt::format("{} x {} GB", c.count, c.size_gb);
    EXPECT_EQ(layout.layout, c.layout) << name;
    EXPECT_EQ(layout.width, c.width) << name;
    EXPECT_EQ(layout.spares, c.spares) << name;
    EXPECT_EQ(layout.storage_disks.size(), c.storage) << name;
    EXPECT_EQ(layout.spare_disks.size(), c.spares) << name;
    EXPECT_TRUE(layout.slog_disks.empty());
  }
  // Of the 8 disks 2 are spares, and the other 6 form three mirrors of 1 TB each.
  EXPECT_EQ(propose(equal(8)).value().capacity_bytes, 3'000'000'000'000u);
}

// 960 lies within 5% of 1000, so the three disks form one group with d02, the smallest, in front,
// and the capacity is 2 x 960 GB. 480 is far from 4000, so those disks become a second group that
// caches.
TEST(Propose, NearSizesShareAClassAndSmallerClassesCache) {
  const auto near = propose(disks({1000, 960, 1000})).value();
  EXPECT_EQ(near.layout, LayoutKind::Raidz1);
  EXPECT_EQ(near.width, 3u);
  EXPECT_EQ(near.storage_disks, (Names{"d02", "d01", "d03"}));
  EXPECT_EQ(near.capacity_bytes, 1'920'000'000'000u);

  const auto mixed = disks({4000, 480, 4000, 4000, 480, 4000});
  const auto cached = propose(mixed).value();
  EXPECT_EQ(cached.layout, LayoutKind::Raidz1);
  EXPECT_EQ(cached.width, 4u);
  EXPECT_EQ(cached.capacity_bytes, 12'000'000'000'000u);
  EXPECT_EQ(cached.storage_disks, (Names{"d01", "d03", "d04", "d06"}));
  EXPECT_EQ(cached.cache_disks, (Names{"d02", "d05"}));

  // Turning the cache off does not move the 480 GB disks into storage; they take no role.
  const auto uncached = validate(mixed, {.layout = LayoutKind::Raidz1, .cache = false}).value();
  EXPECT_TRUE(uncached.cache_disks.empty());
  EXPECT_EQ(uncached.storage_disks.size(), 4u);
}

TEST(Validate, BuildsTheChoiceWithItsSparesAndWidth) {
  const auto raidz = validate(equal(8), {.layout = LayoutKind::Raidz1}).value();
  EXPECT_EQ(raidz.width, 3u);
  EXPECT_EQ(raidz.spares, 2u);
  EXPECT_EQ(raidz.spare_disks, (Names{"d07", "d08"}));
  EXPECT_EQ(raidz.storage_disks, (Names{"d01", "d02", "d03", "d04", "d05", "d06"}));

  // Two mirrors of 3 use 6 disks; the seventh is neither storage nor spare, since both numbers
  // were fixed.
  const auto wide = validate(equal(7), {.layout = LayoutKind::Mirror, .width = 3, .spares = 0});
  EXPECT_EQ(wide.value().storage_disks, (Names{"d01", "d02", "d03", "d04", "d05", "d06"}));
  EXPECT_TRUE(wide.value().spare_disks.empty());

  const auto single = validate(equal(5), {.layout = LayoutKind::Single}).value();
  EXPECT_EQ(single.storage_disks, Names{"d01"});
  EXPECT_EQ(single.width, 1u);

  // Neither count left over is prime, and a width divides each: 16 at width 8, 68 at width 17.
  EXPECT_TRUE(validate(equal(23), {.layout = LayoutKind::Raidz2, .spares = 7}));  // leaves 16
  EXPECT_TRUE(validate(equal(70), {.layout = LayoutKind::Raidz3, .spares = 2}));  // leaves 68
}

// Where a row breaks several rules, its message also fixes the order of the checks: 5 disks with
// width 1 and 99 spares are refused for the width, which `validate` looks at first. Two spares out
// of 21 leave 19, a prime; 1 spare out of 8 and 2 out of 9 both leave 7, which no raidz1 width
// divides; 5 spares out of 12 leave 7, too few for width 8.
TEST(Validate, RefusesWhatTheToolWouldRefuse) {
  const struct {
    size_t count;
    DiskLayoutChoice choice;
    std::string_view message;
  } cases[] = {
      {8,
       {.layout = LayoutKind::Raidz1, .spares = 1},
       "no acceptable raidz layout is possible with 8 disks and 1 spare"},
      {9,
       {.layout = LayoutKind::Raidz1, .spares = 2},
       "no acceptable raidz layout is possible with 9 disks and 2 spares"},
      {4, {.layout = LayoutKind::Raidz2}, "no acceptable raidz2 layout is possible with 4 disks"},
      {12,
       {.layout = LayoutKind::Raidz2, .width = 5},
       "5 is an invalid width for raidz2 and 12 disks (min: 7, default max: 12)"},
      {12,
       {.layout = LayoutKind::Raidz2, .width = 8, .spares = 5},
       "8 is an invalid width for raidz2 and 5 spares"},
      {5,
       {.layout = LayoutKind::Mirror, .spares = 0},
       "a mirror vdev needs at least 2 disks, but 5 disks with 0 spare(s) at width 2 leaves a "
       "1-disk vdev"},
      {5, {.layout = LayoutKind::Raidz1, .width = 1, .spares = 99}, "invalid width: 1"},
      {21,
       {.layout = LayoutKind::Raidz2, .spares = 2},
       "invalid number of spares (2) for this disk configuration"},
      {5,
       {.layout = LayoutKind::Single, .spares = 1},
       "spares are not allowed for a single disk pool"},
      {3,
       {.layout = LayoutKind::Mirror, .spares = 2},
       "too many spares (2) for this disk configuration"},
      {4,
       {.layout = LayoutKind::Mirror, .spares = 3},
       "too many spares (3) for this disk configuration"},
      {1, {.layout = LayoutKind::Mirror}, "at least 2 disks are required for mirroring"},
      {5,
       {.layout = LayoutKind::Mirror, .spares = 4},
       "too many spares (4) for this disk configuration"},
      {6,
       {.layout = LayoutKind::Mirror, .width = 7},
       "7 is an invalid width for mirroring and 6 disks"},
      {6,
       {.layout = LayoutKind::Mirror, .width = 5, .spares = 2},
       "5 is an invalid width for mirroring and 4 disks"},
      {0, {.layout = LayoutKind::Mirror}, "no primary storage disks available"},
  };
  for (const auto& c : cases) {
    const auto refused = validate(equal(c.count), c.choice);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
    EXPECT_TRUE(refused.error().find<types::LayoutError>());
  }
}

// Calls `compute` directly because `validate` would refuse these widths first with its own
// message.
TEST(Compute, WidthsBelowTwoAreRefusedByTheRulesOrIgnoredBySingle) {
  EXPECT_EQ(compute(equal(4), LayoutKind::Mirror, std::nullopt, true, 0).error().message(),
            "0 is an invalid width for mirroring and 4 disks");
  EXPECT_EQ(compute(equal(4), LayoutKind::Raidz1, std::nullopt, true, 1).error().message(),
            "1 is an invalid width for raidz and 4 disks (min: 3, default max: 6)");
  EXPECT_EQ(compute(equal(4), LayoutKind::Single, std::nullopt, true, 0).value().width, 1u);
}

// One entry removes both d01 and d02, in mixed case. The leading space keeps " d03" from matching,
// and the non-ASCII name matches no disk.
TEST(Exclude, PiecesAreSplitAtCommasAndMatchedIgnoringAsciiCase) {
  const auto kept =
      roles::apply_exclude(disks({1, 1, 1, 1}), {"D01,d02", " d03", "", "D0\xC3\xA4"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].name, "d03");
  EXPECT_EQ(kept[1].name, "d04");
}

// Some of these sizes also fit a coarser granularity, as 960 does, before the 1 GB step restores
// them.
TEST(SizeClass, WholeGigabytesKeepTheirClassAndZeroTakesNoRole) {
  for (uint64_t gb : {1, 480, 960, 1000, 3840, 4000, 18000}) {
    EXPECT_EQ(roles::size_class(gb * 1'000'000'000), gb) << gb;
  }
  EXPECT_EQ(roles::size_class(0), 0u);
  EXPECT_EQ(roles::size_class(400'000'000), 0u);
}

// `1e3` is left out although its value is whole, because it is not written as an integer. "c1t0d"
// sorts ahead of "c1t0d0" as its prefix.
TEST(Sysinfo, TakesWholePositiveSizesSortedByName) {
  const auto document = corvel::record::from_json(R"({"Disks": {
      "c2t0d0": {"Size in GB": 4000}, "c1t0d0": {"Size in GB": 960},
      "c1t0d": {"Size in GB": 1}, "zero": {"Size in GB": 0}, "neg": {"Size in GB": -1},
      "frac": {"Size in GB": 1.5}, "exp": {"Size in GB": 1e3}, "text": {"Size in GB": "4"},
      "null": {"Size in GB": null}, "none": {}}})")
                            .value();
  const auto found = sysinfo::disks_from_sysinfo(document);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "c1t0d");
  EXPECT_EQ(found[1].name, "c1t0d0");
  EXPECT_EQ(found[2].size_gb, 4000u);

  EXPECT_TRUE(
      sysinfo::disks_from_sysinfo(corvel::record::from_json(R"({"Disks": []})").value()).empty());
  // An empty document yields no disks rather than an error of its own; the refusal comes from
  // `compute`.
  EXPECT_EQ(propose(sysinfo::disks_from_sysinfo({})).error().message(),
            "no primary storage disks available");
}

}  // namespace
}  // namespace corveld_disk_layout
