/*
 * Checks the model without drawing: how loose text is read, which pool layout suits a number of
 * disks, and what is taken from the facts of a machine. Inputs and expected values sit side by
 * side in tables, with edge cases among the ordinary ones.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-config-tui/model/machine.hpp"
#include "corvel-config-tui/model/readings.hpp"
#include "corvel-config-tui/tests/driving.hpp"

namespace corvel::config::tui::test {
namespace {

TEST(Readings, TakeWhatMakesSenseOfATextAndNeverFail) {
  // Reading stops at the first character that is no digit, so "1e3" gives 1. The last number is
  // one more than an int64_t holds and gives nothing instead of wrapping.
  for (auto [text, value] : std::initializer_list<std::pair<const char*, std::optional<int64_t>>>{
           {"  42", 42},
           {"+7", 7},
           {"-3kg", -3},
           {"1e3", 1},
           {"", {}},
           {"- 1", {}},
           {"+-1", {}},
           {"9223372036854775808", {}}}) {
    EXPECT_EQ(js_int(text), value) << text;
  }
  // A run of unfit characters becomes one dash, and dashes at the ends go. In "a -b" the space
  // adds a dash to the one already there.
  for (auto [raw, name] : {std::pair{"Édouard's DC", "douard-s-dc"},
                           {"a -b", "a--b"},
                           {"../x_.y", "x-y"},
                           {"!!!", "else"}}) {
    EXPECT_EQ(sanitize_name(raw, "else"), name);
  }
  // Unlike `js_int`, this honours exponents. Fractions are cut off, and the result stays between 1
  // and UINT32_MAX.
  for (auto [text, count] :
       {std::pair{" 3 ", 3u}, {"3.9", 3}, {"", 1}, {"-4", 1}, {"nan", 1}, {"1e12", UINT32_MAX}}) {
    Profile profile = Profile::lone_node();
    profile.quantity = text;
    EXPECT_EQ(profile.qty_n(), count) << text;
  }
}

TEST(Recommendation, FollowsTheNumberOfDisks) {
  using enum PoolLayout;
  struct Case {
    uint32_t disks;
    std::optional<PoolLayout> chosen;
    uint32_t vdevs;
    std::string_view summary;
  };
  // An empty `chosen` leaves the layout to the recommendation. Usable space is the disks left
  // after parity times 9.3: 17 disks in 3 raidz2 vdevs leave 17 - 6 = 11, or 102.3. The largest
  // count guards the rounding up to 2^29 vdevs against overflow.
  for (const Case& c : std::initializer_list<Case>{
           {0, Mirror, 0, "— · usable ≈ 0.0 TB/node · tolerates 0 "},
           {1, {}, 1, "stripe · usable ≈ 9.3 TB/node · tolerates 0 "},
           {2, {}, 1, "mirror · usable ≈ 9.3 TB/node · tolerates 1 "},
           {5, {}, 1, "raidz1 · usable ≈ 37.2 TB/node · tolerates 1 "},
           {11, {}, 1, "raidz2 · usable ≈ 83.7 TB/node · tolerates 2 "},
           {16, {}, 2, "raidz2 · usable ≈ 111.6 TB/node · tolerates 2 "},
           {17, {}, 3, "raidz2 · usable ≈ 102.3 TB/node · tolerates 2 "},
           {4, Mirror, 1, "mirror · usable ≈ 9.3 TB/node · tolerates 3 "},
           {2, Raidz3, 1, "raidz3 · usable ≈ 0.0 TB/node"},
           {UINT32_MAX, {}, 1u << 29, "raidz2"},
       }) {
    auto pool = zfs::recommend(c.disks, c.chosen, 10000);
    EXPECT_EQ(pool.vdevs, c.vdevs) << c.disks;
    EXPECT_TRUE(pool.summary().starts_with(c.summary)) << pool.summary();
  }
}

TEST(Machine, EstimatesLeaveOutRemovableDisksAndDeadLinks) {
  auto estimates =
      FillEstimates::from_facts({.nics = {{.speed_mbps = 2500},
                                          {.speed_mbps = 10000},
                                          {.speed_mbps = 0},
                                          {.speed_mbps = 10000}},
                                 .disks = {{.size_bytes = 1'920'999'000'000},
                                           {.size_bytes = 32'000'000'000, .removable = true},
                                           {.removable = false}}});
  // The repeated 10000 counts once and the dead link not at all. The disk without a size still
  // counts, but the size comes from the other, cut from 1920.999 to 1920.
  EXPECT_EQ(estimates.nic_speeds, "10, 2.5");
  EXPECT_EQ(estimates.disk_count, "2");
  EXPECT_EQ(estimates.disk_size_gb, "1920");
}

TEST(Machine, ASharedMacNamesTheAggregateRatherThanItsMember) {
  Facts facts = example_facts().facts;
  // With the order turned round, the aggregate has to win by what it is, not by being listed
  // first.
  std::ranges::reverse(facts.nics);
  EXPECT_EQ(binding_label({.mac = "02:00:5e:01:00:11"}, facts),
            "aggr0 · 02:00:5e:01:00:11 · 50 Gb/s");
  EXPECT_EQ(binding_label({.mac = "02:00:5e:01:00:12"}, facts),
            "mlxcx1 · 02:00:5e:01:00:12 · 25 Gb/s · enslaved to aggr0");
}

}  // namespace
}  // namespace corvel::config::tui::test
