/*
 * Pins the parsers that turn the tab-separated output of zfs and zpool into rows, figures and
 * maps, along with the wording of their errors. The parsers differ in strictness: row and iostat
 * parsing fill gaps with empty or absent values, while the property list fails as a whole on one
 * short line. Figures are exact unsigned 64-bit integers throughout, and sums stop at the maximum
 * instead of wrapping.
 */
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/vesprix/zfs_error.hpp"

namespace corvel::cn_platform {
namespace {

using record::Object;
constexpr uint64_t MAX = UINT64_MAX;

TEST(ReadUnsigned, TakesDigitsAfterOnePlusWithin64Bits) {
  // An empty pair of braces means refused. One plus sign is allowed, but a minus, a fraction, a
  // unit suffix or a space is not, and the last case is one above the 64-bit maximum.
  const std::vector<std::pair<std::string_view, std::optional<uint64_t>>> cases = {
      {"0", 0},   {"+7", 7},   {"18446744073709551615", MAX},
      {"", {}},   {"-", {}},   {"-1", {}},
      {"+", {}},  {"++1", {}}, {"1.5", {}},
      {"2K", {}}, {" 1", {}},  {"18446744073709551616", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_unsigned(text), expected) << text;
}

TEST(ParseRows, FillsTheColumnsFromTheLeftAndSkipsOnlyEmptyLines) {
  const std::vector<std::string> columns = {"name", "used"};
  // A line without tabs fills the first column alone, and the third field of "a" is dropped
  // together with its carriage return. The line holding one space is not empty, so it becomes a
  // row named " ".
  const auto rows = parse_rows("whole line\n\na\t1\textra\r\n \nb\t\n", columns);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Object{{"name", "whole line"}, {"used", ""}}));
  EXPECT_EQ(rows[1], (Object{{"name", "a"}, {"used", "1"}}));
  EXPECT_EQ(rows[2], (Object{{"name", " "}, {"used", ""}}));
  EXPECT_EQ(rows[3], (Object{{"name", "b"}, {"used", ""}}));

  EXPECT_TRUE(parse_rows("", columns).empty());
  // With no columns each line still gives a row, an empty one, so the row count holds.
  EXPECT_EQ(parse_rows("x\ny", {}), (std::vector<ZfsRow>{Object(), Object()}));
  // A repeated column name keeps the field furthest to the right.
  EXPECT_EQ(parse_rows("1\t2", {"k", "k"}), (std::vector<ZfsRow>{Object{{"k", "2"}}}));
}

TEST(ParseIostat, ReadsDepthFromIndentAndMissingFiguresAsAbsent) {
  // Two leading spaces read as depth 1 and five as depth 2, which fits halving and rounding down.
  // The two lines whose name is blank give no row, while "logs" with no figures does. "1.5K" is
  // absent but does not spoil the "+3" after it.
  constexpr std::string_view TEXT =
      "zones\t1000\t9000\t5\t6\t700\t800\n"
      "  mirror-0\t1000\t9000\t-\t6\t700\t800\n"
      "     c1t0d0\t-\t-\t1\t2\t3\t4\n"
      "   \t\n"
      "\t\t1\n"
      "logs\n"
      "spare\t1.5K\t+3\n";
  const auto rows = parse_iostat(TEXT);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (PoolIostatRow{0, "zones", 1000, 9000, 5, 6, 700, 800}));
  EXPECT_EQ(rows[1], (PoolIostatRow{1, "mirror-0", 1000, 9000, {}, 6, 700, 800}));
  EXPECT_EQ(rows[2], (PoolIostatRow{2, "c1t0d0", {}, {}, 1, 2, 3, 4}));
  EXPECT_EQ(rows[3], (PoolIostatRow{.name = "logs"}));
  EXPECT_EQ(rows[4], (PoolIostatRow{.name = "spare", .free_bytes = 3}));
}

TEST(ParseIostat, WritesEveryKeySortedWithNullForAbsent) {
  // Absent figures are written as null, not left out, so each row carries the same set of keys.
  EXPECT_EQ(record::to_value(PoolIostatRow{.name = "logs", .read_ops = 1}).to_string(),
            R"({"alloc_bytes":null,"depth":0,"free_bytes":null,"name":"logs","read_bw":null,)"
            R"("read_ops":1,"write_bw":null,"write_ops":null})");
}

TEST(ParsePoolIostatLatency, TakesTheFirstLineOfSevenFields) {
  // Six fields are one short of the minimum.
  EXPECT_EQ(parse_pool_iostat_latency("a\tb\tc\t1\t2\t3\n"), std::nullopt);
  EXPECT_EQ(parse_pool_iostat_latency(""), std::nullopt);
  // The two-field line and the blank one are passed over. In the seven-field line the figures
  // start at the fourth field; the dash is absent, and so are the two figures the line does not
  // reach.
  EXPECT_EQ(parse_pool_iostat_latency("short\t1\n\nzones\t1\t2\t10\t20\t-\t40\n"),
            (PoolLatency{10, 20, {}, 40, {}, {}}));
  // The padded 50 is trimmed before it is read, the tenth field is ignored, and the second full
  // line has no say.
  EXPECT_EQ(parse_pool_iostat_latency("zones\t1\t2\t10\t20\t30\t40\t 50 \t60\t70\n"
                                      "other\t1\t2\t9\t9\t9\t9\t9\t9\n"),
            (PoolLatency{10, 20, 30, 40, 50, 60}));
}

TEST(ParsePropertyList, GroupsByDatasetKeepsTabsInValuesAndLaterLinesWin) {
  // Only the first two tabs separate columns, so the comment keeps its inner tab and trailing
  // space. The later `used` of 12 replaces 10, and the blank line is no error.
  const auto map = parse_property_list(
      "zones/b\tused\t10\n\nzones/a\tquota\tnone\nzones/b\tcomment\ta\tb \nzones/b\tused\t12\n");
  ASSERT_TRUE(map) << map.error().message();
  ASSERT_EQ(map->size(), 2u);
  // The map is ordered by dataset, so zones/a comes first although zones/b was read before it.
  EXPECT_EQ(map->begin()->first, "zones/a");
  EXPECT_EQ(map->at("zones/a"), (Object{{"quota", "none"}}));
  EXPECT_EQ(map->at("zones/b"), (Object{{"comment", "a\tb "}, {"used", "12"}}));
  EXPECT_TRUE(parse_property_list("")->empty());
}

TEST(ParsePropertyList, ALineShortOfAColumnFailsTheWholeReading) {
  // Each text opens with a good line to show that nothing of it survives, and the message quotes
  // the offending line.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"zones\tused\t1\nzones\tquota\n",
       "unexpected output format: missing value column: zones\tquota"},
      {"zones\tused\t1\nzones\n", "unexpected output format: missing property column: zones"},
  };
  for (const auto& [text, message] : cases) {
    const auto map = parse_property_list(text);
    ASSERT_FALSE(map) << text;
    ASSERT_TRUE(zfs_error_in(map.error()));
    EXPECT_TRUE(zfs_error_in(map.error())->get_if<ZfsError::Parse>());
    EXPECT_EQ(map.error().message(), message);
  }
}

TEST(SummarizeSnapshots, CountsAllSumsSaturatingAndKeepsTheLargestInStableOrder) {
  std::vector<ZfsRow> rows;
  for (int i = 0; i < 30; ++i) {
    rows.push_back(Object{{"name", fmt::format("zones/d@s{}", i)}, {"used", fmt::format("{}", i)}});
  }
  rows.push_back(Object{{"name", "zones/d@same"}, {"used", "29"}});
  // A dash, and a size given as a JSON number instead of text, count as snapshots with zero bytes.
  // The last two rows have no name in text form and are not counted, so their 1000 bytes are
  // missing from the sum.
  rows.push_back(Object{{"name", "zones/d@dash"}, {"used", "-"}});
  rows.push_back(Object{{"name", "zones/d@number"}, {"used", record::Value::natural(99)}});
  rows.push_back(Object{{"used", "1000"}});
  rows.push_back(Object{{"name", record::Value::natural(1)}, {"used", "1000"}});

  const auto summary = summarize_snapshots(rows, 25);
  // 35 rows less the two without a usable name.
  EXPECT_EQ(summary.count, 33u);
  // The sizes 0 to 29 add up to 435, and the "same" row brings 29 more, making 464.
  EXPECT_EQ(summary.total_used_bytes, 29u * 30 / 2 + 29);
  ASSERT_EQ(summary.largest.size(), 25u);
  EXPECT_EQ(summary.largest[0], (SnapshotEntry{"zones/d@s29", 29}));
  // Equal sizes keep their input order, so s29 stays ahead of "same".
  EXPECT_EQ(summary.largest[1], (SnapshotEntry{"zones/d@same", 29}));
  // With 29 held twice, position k from 1 on holds size 30 - k, so position 24 holds 6.
  EXPECT_EQ(summary.largest[24], (SnapshotEntry{"zones/d@s6", 6}));

  EXPECT_TRUE(summarize_snapshots(rows, 0).largest.empty());
  // A limit above the count returns them all, down to those of zero bytes.
  EXPECT_EQ(summarize_snapshots(rows, 100).largest.back().used_bytes, 0u);

  const std::vector<ZfsRow> huge = {Object{{"name", "a@1"}, {"used", "18446744073709551615"}},
                                    Object{{"name", "a@2"}, {"used", "2"}}};
  // Adding 2 to the maximum would wrap to 1; the sum stays at the maximum.
  EXPECT_EQ(summarize_snapshots(huge, 1).total_used_bytes, MAX);
  EXPECT_EQ(record::to_value(summarize_snapshots(huge, 1)).to_string(),
            R"({"count":2,"largest":[{"name":"a@1","used_bytes":18446744073709551615}],)"
            R"("total_used_bytes":18446744073709551615})");
}

TEST(ZfsErrorMessage, ShowsEachVariant) {
  // Standard error is quoted with its newline. A timeout is shown in the unit that suits it, so
  // 2500 ms reads as 2.5s and 250 microseconds keep their own unit.
  const std::vector<std::pair<ZfsError::Kind, std::string_view>> cases = {
      {ZfsError::Exit{"/sbin/zpool", "no such pool\n", ExitStatus{.code = 1}},
       "/sbin/zpool exited with status exit status: 1: no such pool\n"},
      {ZfsError::GaveUp{"/sbin/zfs", ExitStatus{.signal = 9}},
       "/sbin/zfs was killed when its caller gave up; it exited with status signal: 9 (SIGKILL)"},
      {ZfsError::Timeout{"zpool iostat -l", std::chrono::seconds(30)},
       "zpool iostat -l did not finish within 30s"},
      {ZfsError::Timeout{"zpool iostat -l", std::chrono::milliseconds(2500)},
       "zpool iostat -l did not finish within 2.5s"},
      {ZfsError::Timeout{"zfs list", std::chrono::microseconds(250)},
       "zfs list did not finish within 250µs"},
      {ZfsError::NotRun{"zfs list"},
       "zfs list was not run: the one killed before it has not exited"},
  };
  for (const auto& [kind, message] : cases) EXPECT_EQ(ZfsError{kind}.message(), message);
}

}  // namespace
}  // namespace corvel::cn_platform
