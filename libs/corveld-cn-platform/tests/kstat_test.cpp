/*
 * Checks the parsers that turn kernel statistics text into memory, cache, CPU and load figures.
 * Most inputs are lines of module:instance:name:statistic, a tab and a value; the parse_memory
 * input is bare values known by position, and the load averages are three numbers. Two failure
 * styles are pinned down: the memory parsers return an error naming the statistic, whereas the
 * cache and CPU parsers leave out what they cannot read. Sums and products that pass 64 bits stop
 * at the largest value instead of wrapping.
 */
#include "corveld-cn-platform/vesprix/kstat.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/vesprix/kstat_freebsd.hpp"
#include "corveld-cn-platform/vesprix/reservoir.hpp"

namespace corvel::cn_platform {
namespace {

constexpr uint64_t MAX = UINT64_MAX;

// Returns the message of a result that must have failed. It uses EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value; the early return then keeps error()
// from being called on a success, and the empty string makes the caller's comparison fail too.
std::string failure(const Result<uint64_t>& result) {
  EXPECT_FALSE(result);
  if (result) return "";
  EXPECT_TRUE(kstat_error_in(result.error()));
  return result.error().message();
}

TEST(ParseStat, ReadsTheFirstLineOfThatExactName) {
  constexpr std::string_view TEXT =
      "unix:0:system_pages:availrmem\t  1200 \r\n"
      "unix:0:system_pages:pagestotal\n"
      "unix:0:system_pages:pagestotal\t99\n"
      "unix:0:system_pages:freemem \t5\n"
      "unix:0:system_pages:freemem\t5\n"
      "unix:0:system_pages:lotsfree\t1.5\n"
      "unix:0:system_pages:minfree\t-1";
  EXPECT_EQ(parse_stat(TEXT, "unix:0:system_pages:availrmem", "availrmem"), 1200u);
  EXPECT_EQ(parse_stat(TEXT, "unix:0:system_pages:freemem", "freemem"), 5u);
  // The first pagestotal line has no tab, and that ends the search: the later line with 99 is not
  // used, and the statistic counts as missing.
  EXPECT_EQ(failure(parse_stat(TEXT, "unix:0:system_pages:pagestotal", "pagestotal")),
            "kstat output missing expected stat: pagestotal");
  EXPECT_EQ(failure(parse_stat(TEXT, "unix:0:system_pages:lotsfree", "lotsfree")),
            "kstat value for lotsfree is not a number: 1.5");
  EXPECT_EQ(failure(parse_stat(TEXT, "unix:0:system_pages:minfree", "minfree")),
            "kstat value for minfree is not a number: -1");
  // A name that is only the leading part of a longer one must not match.
  EXPECT_EQ(failure(parse_stat(TEXT, "unix:0:system_pages", "pages")),
            "kstat output missing expected stat: pages");
  EXPECT_EQ(failure(parse_stat("", "unix:0:system_pages:availrmem", "availrmem")),
            "kstat output missing expected stat: availrmem");
}

TEST(ParseKstatMemory, CountsPagesOf4096BytesSaturating) {
  // 4503599627370496 is 2^52, so times 4096 it is 2^64, one past the maximum, and saturates. The
  // 1000 pages become 4096000 bytes, while the cache size is taken as bytes already and is not
  // multiplied.
  const auto memory = parse_kstat_memory(
      "unix:0:system_pages:availrmem\t4503599627370496\n"
      "unix:0:system_pages:pagestotal\t1000\n"
      "zfs:0:arcstats:size\t123456\n");
  ASSERT_TRUE(memory) << memory.error().message();
  EXPECT_EQ(*memory, (MemoryInfo{MAX, 123456, 4096000}));
  EXPECT_EQ(record::to_value(*memory).to_string(),
            R"({"arcsize_bytes":123456,"availrmem_bytes":18446744073709551615,)"
            R"("total_bytes":4096000})");
  // With two statistics absent, the error names pagestotal, so it is looked up before the cache
  // size.
  EXPECT_EQ(parse_kstat_memory("unix:0:system_pages:availrmem\t1\n").error().message(),
            "kstat output missing expected stat: pagestotal");
}

TEST(ParseKstatLines, CutsModuleInstanceNameAndStatistic) {
  std::vector<std::vector<std::string_view>> seen;
  for (const KstatLine& line : parse_kstat_lines("zfs:0:arcstats:hits\t 12 \n"
                                                 "no tab here\n"
                                                 "a:b:c\t1\n"
                                                 "\n"
                                                 "m:1:n:a:b\t2\r\n"
                                                 ":::\t")) {
    seen.push_back({line.module, line.instance, line.name, line.statistic, line.value});
  }
  // The first two colons and the last one are the cuts, so extra colons stay in the name: n:a:b
  // gives name n:a and statistic b. Lines without a tab or with fewer than three colons are
  // skipped, but empty fields are accepted.
  const std::vector<std::vector<std::string_view>> expected = {
      {"zfs", "0", "arcstats", "hits", "12"},
      {"m", "1", "n:a", "b", "2"},
      {"", "", "", "", ""},
  };
  EXPECT_EQ(seen, expected);
}

TEST(ParseArcstats, FillsTheNamedCountersOfArcstatsOnly) {
  const ArcStats stats = parse_arcstats(
      "zfs:0:arcstats:c\t100\n"
      "zfs:0:arcstats:c_max\t200\n"
      "zfs:1:arcstats:hits\t5\n"
      "zfs:0:arcstats:hits\t7\n"
      "zfs:0:arcstats:misses\t-\n"
      "zfs:0:arcstats:l2_size\t\n"
      "zfs:0:arcstats:unknown\t9\n"
      "zfs:0:vdev_cache_stats:misses\t3\n"
      "unix:0:arcstats:size\t4\n");
  // The values "-" and "" leave misses and l2_size at their defaults, and the 3 from
  // vdev_cache_stats must not land in misses. The size line is ignored because its module is unix.
  EXPECT_EQ(stats, (ArcStats{.hits = 7, .c = 100, .c_max = 200}));
  EXPECT_EQ(parse_arcstats(""), ArcStats());
}

TEST(ParseCpuSnapshot, SumsCompleteCpusAndListsCompleteZonesById) {
  const CpuSnapshot snapshot = parse_cpu_snapshot(
      "cpu:0:sys:cpu_nsec_user\t10\n"
      "cpu:0:sys:cpu_nsec_kernel\t20\n"
      "cpu:0:sys:cpu_nsec_intr\t30\n"
      "cpu:0:sys:cpu_nsec_idle\t18446744073709551615\n"
      "cpu:1:sys:cpu_nsec_user\t1\n"
      "cpu:1:sys:cpu_nsec_kernel\t2\n"
      "cpu:1:sys:cpu_nsec_intr\t3\n"
      "cpu:1:sys:cpu_nsec_idle\t4\n"
      "cpu:2:sys:cpu_nsec_user\t100\n"
      "cpu:2:sys:cpu_nsec_kernel\t100\n"
      "cpu:2:sys:cpu_nsec_idle\t100\n"
      "cpu:3:vm:cpu_nsec_intr\t100\n"
      "zones:7:web:nsec_user\t70\n"
      "zones:7:web:nsec_sys\t71\n"
      "zones:7:web:nsec_waitrq\t72\n"
      "zones:0:global:nsec_user\t1\n"
      "zones:0:global:nsec_sys\t2\n"
      "zones:0:global:nsec_waitrq\t3\n"
      "zones:0:global-renamed:zonename\t4\n"
      "zones:3:half:nsec_user\t1\n"
      "zones:3:half:nsec_sys\t2\n"
      "zones:x:bad:nsec_user\t1\n"
      "zones:9:db:nsec_user:extra\t1\n"
      "zones:9:db:nsec_sys\t2\n"
      "zones:9:db:nsec_waitrq\t3\n");
  // CPU 2 lacks its intr counter and CPU 3 has one only under vm, so neither is summed: user is 10
  // + 1 = 11 over 2 CPUs. Idle would be the maximum plus 4 and saturates.
  EXPECT_EQ(snapshot.host, (HostCpuTotals{11, 22, 33, MAX, 2}));
  // Zones are keyed by id, so a later line with a new name renames zone 0 and keeps its counters.
  // Zone 3 is incomplete and x is not an id. For zone 9 the text after the fourth field is
  // ignored, unlike in parse_kstat_lines, where the last colon separates the statistic.
  const std::vector<ZoneCpu> zones = {
      {0, "global-renamed", 1, 2, 3},
      {7, "web", 70, 71, 72},
      {9, "db", 1, 2, 3},
  };
  EXPECT_EQ(snapshot.zones, zones);
  EXPECT_EQ(parse_cpu_snapshot("zones:1:z:nsec_user\t1\n").host, std::nullopt);
}

TEST(ParseMemory, TakesFiveLinesByPositionSaturating) {
  // The lines are page size, free pages, inactive pages, total bytes and cache bytes: 8 * (3 + 2)
  // = 40 bytes available. Anything after the fifth line is not read.
  EXPECT_EQ(parse_memory("8\n3\n2\n1000\n500\n").value(), (MemoryInfo{40, 500, 1000}));
  EXPECT_EQ(parse_memory(" +8 \r\n\t3\n2\n1000\n500\nnot a number\n").value(),
            (MemoryInfo{40, 500, 1000}));
  // With a page size of 1 it is the sum, 2^63 + 2^63, that overflows; the next case overflows in
  // the product, 2^32 * 2^32. Both steps have to saturate.
  EXPECT_EQ(parse_memory("1\n9223372036854775808\n9223372036854775808\n1\n1").value(),
            (MemoryInfo{MAX, 1, 1}));
  EXPECT_EQ(parse_memory("4294967296\n4294967296\n0\n1\n1").value(), (MemoryInfo{MAX, 1, 1}));

  // A blank line still takes its position, so it fails as an empty page size and does not shift
  // the later values up. A line that is absent altogether is reported as missing instead.
  const std::vector<std::pair<std::string_view, std::string_view>> failures = {
      {"8\n3\n2\n1000\n", "kstat output missing expected stat: kstat.zfs.misc.arcstats.size"},
      {"", "kstat output missing expected stat: hw.pagesize"},
      {"\n3\n2\n1000\n500\n", "kstat value for hw.pagesize is not a number: "},
      {"-1\n3\n2\n1000\n500\n", "kstat value for hw.pagesize is not a number: -1"},
      {"8\n3\n 2 k \n1000\n500\n",
       "kstat value for vm.stats.vm.v_inactive_count is not a number: 2 k"},
  };
  for (const auto& [text, message] : failures) {
    const auto memory = parse_memory(text);
    ASSERT_FALSE(memory) << text;
    EXPECT_TRUE(kstat_error_in(memory.error()));
    EXPECT_EQ(memory.error().message(), message);
  }
}

TEST(ParseLoadavg, ReadsThreeNumbersBareOrInBraces) {
  const std::array<double, 3> expected = {0.5, 0.25, 1.5e1};
  // Braces may touch the numbers or be left out, and a fourth number is ignored. Fewer than three
  // numbers, or a word among them, gives no result at all.
  for (const std::string_view text :
       {"{ 0.5 0.25 1.5e1 }", "{0.5 0.25 1.5e1}", " 0.5\t0.25 1.5e1\n", "0.5 0.25 1.5e1 9"}) {
    EXPECT_EQ(parse_loadavg(text), expected) << text;
  }
  for (const std::string_view text : {"{ 0.5 0.25 }", "0.5 0.25 high", "", "{}"}) {
    EXPECT_EQ(parse_loadavg(text), std::nullopt) << text;
  }
}

TEST(ReservoirState, WritesItsFourSizesSortedByKey) {
  EXPECT_EQ(record::to_value(ReservoirState{1, 2, 3, 4}).to_string(),
            R"({"alloc_mib":2,"free_mib":1,"limit_mib":4,"transient_alloc_mib":3})");
}

}  // namespace
}  // namespace corvel::cn_platform
