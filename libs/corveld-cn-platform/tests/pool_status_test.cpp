/*
 * Checks how zpool status text is split into pools, and each pool into header fields, a scan
 * summary and a flat list of devices whose depth comes from indentation. A pool header starts a
 * new pool, and the lines after it belong to the current field or, after config, to the device
 * table. Unreadable numbers and absent fields do not fail the parse; they become zero, empty or
 * null. Only text without a pool header gives no pool.
 */
#include "corveld-cn-platform/vesprix/pool_status.hpp"

#include <cmath>

#include <gmock/gmock.h>

#include "corvel-record/value.hpp"

namespace corvel::cn_platform {
namespace {

// Several lines are traps: the continuation after see, the c9t9d9 row after a blank line and the
// path below errors must not appear in the result. The backup pool indents its first device more
// than its second.
constexpr std::string_view REPORT =
    "  pool: zones\n"
    " state: DEGRADED\n"
    "status: One or more devices could not be opened.  Sufficient replicas exist for\n"
    "\tthe pool to continue functioning in a degraded state.\n"
    "\n"
    "action: Attach the missing device and online it using 'zpool online'.\n"
    "   see: http://example.invalid/msg/ZFS-8000-2Q\n"
    "\tthis line follows no target\n"
    "  scan: scrub in progress since Mon Dec 28 21:00:00 2026\n"
    "\t1.20T scanned at 300M/s, 900G issued at 200M/s, 2.00T total\n"
    "\t0 repaired, 45.30% done, 01:30:00 to go\n"
    "config:\n"
    "\n"
    "\tNAME        STATE     READ WRITE CKSUM\n"
    "\tzones       DEGRADED     0     0     0\n"
    "\t  mirror-0  DEGRADED     0     0     0\n"
    "\t    c1t0d0  ONLINE       0  1.2K    +3\n"
    "\t    c1t1d0  UNAVAIL      0     0     0  cannot open the device\n"
    "\tspares\n"
    "\n"
    "\tc9t9d9      AVAIL        1     1     1\n"
    "errors: No known data errors\n"
    "\t/zones/lost/file\n"
    "\n"
    "  pool: backup\n"
    " state: ONLINE\n"
    "config:\n"
    "\n"
    "\tNAME        STATE     READ WRITE CKSUM\n"
    "\t\tbackup    ONLINE       0     0     0\n"
    "\tc2t0d0      ONLINE       0     0     0\n";

TEST(ParsePoolStatusAll, ReadsEachPoolOfAReportInOrder) {
  const auto pools = parse_pool_status_all(REPORT);
  ASSERT_EQ(pools.size(), 2u);

  const PoolStatus& zones = pools[0];
  EXPECT_EQ(zones.name, "zones");
  EXPECT_EQ(zones.state, "DEGRADED");
  // Continuation lines are trimmed and joined with one space, while the double space inside the
  // first line is kept.
  EXPECT_EQ(zones.status_line,
            "One or more devices could not be opened.  Sufficient replicas exist for the pool to "
            "continue functioning in a degraded state.");
  EXPECT_EQ(zones.action_line, "Attach the missing device and online it using 'zpool online'.");
  EXPECT_EQ(zones.errors, "No known data errors");
  ASSERT_TRUE(zones.scan);
  EXPECT_EQ(zones.scan->kind, "scrub");
  EXPECT_TRUE(zones.scan->in_progress);
  EXPECT_EQ(zones.scan->percent_done, 45.3);
  EXPECT_THAT(zones.scan->summary, testing::StartsWith("scrub in progress since"));
  EXPECT_THAT(zones.scan->summary,
              testing::EndsWith("2.00T total 0 repaired, 45.30% done, 01:30:00 to go"));

  // Depth is the indentation beyond the first row, at two spaces a level. The count 1.2K is not a
  // plain integer and reads as 0, while +3 reads as 3. The spares row has only a name, so its
  // state is empty.
  const std::vector<PoolDevice> devices = {
      {0, "zones", "DEGRADED", 0, 0, 0, {}},
      {1, "mirror-0", "DEGRADED", 0, 0, 0, {}},
      {2, "c1t0d0", "ONLINE", 0, 0, 3, {}},
      {2, "c1t1d0", "UNAVAIL", 0, 0, 0, "cannot open the device"},
      {0, "spares", "", 0, 0, 0, {}},
  };
  EXPECT_EQ(zones.devices, devices);

  const PoolStatus& backup = pools[1];
  EXPECT_EQ(backup.state, "ONLINE");
  EXPECT_EQ(backup.status_line, std::nullopt);
  EXPECT_EQ(backup.scan, std::nullopt);
  EXPECT_EQ(backup.errors, std::nullopt);
  ASSERT_EQ(backup.devices.size(), 2u);
  // The depth is unsigned, so the smaller indentation must give 0 rather than wrap around.
  EXPECT_EQ(backup.devices[1].depth, 0u) << "indented less than the first row";
}

TEST(ParsePoolStatusAll, AReportWithoutPoolsGivesNone) {
  EXPECT_TRUE(parse_pool_status_all("").empty());
  EXPECT_TRUE(parse_pool_status_all("no pools available\n").empty());
  EXPECT_FALSE(parse_one_pool({}));
  EXPECT_FALSE(parse_one_pool({" state: ONLINE"}));

  // Lines before the first pool header are ignored. A missing state is an empty string, whereas
  // the other missing fields are null.
  const auto bare = parse_pool_status_all("no pools\npool: p\n");
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].state, "");
  EXPECT_EQ(record::to_value(bare[0]).to_string(),
            R"({"action_line":null,"devices":[],"errors":null,"name":"p","scan":null,)"
            R"("state":"","status_line":null})");
}

TEST(ParseOnePool, TellsHeadersByTheirKeyAndItsPlace) {
  const auto pool = parse_one_pool({
      "pool: p",
      "status:",
      "   more",
      "  STATE: nope",
      "xy: too short",
      "actions: too long",
      "  resilvering: too long",
      "  see:",
      "   dropped",
  });
  ASSERT_TRUE(pool);
  // Lines that look like headers but have no known lower-case key continue the current field,
  // which is why state stays empty. The see header does end the status, and its own continuation
  // is discarded. The leading space is the joint after an empty first line.
  EXPECT_EQ(pool->status_line,
            " more STATE: nope xy: too short actions: too long resilvering: too long");
  EXPECT_EQ(pool->state, "");
}

TEST(ReadPoolScan, KindProgressAndPercentage) {
  struct Case {
    std::string_view text;
    std::string_view kind;
    bool in_progress;
    std::optional<double> percent;
  };
  // The first word decides the kind, whatever its case, so scrubbed is not scrub. The percentage
  // is the first word ending in % that parses: x% is passed over and 3e1% gives 30, but "45.3%,"
  // ends in a comma and does not count.
  const std::vector<Case> cases = {
      {"SCRUB repaired 0B, 12% done", "scrub", false, 12},
      {"resilvered 1.5G in 00:01:00 with 0 errors", "resilver", false, {}},
      {"resilver in progress since today, 7.5%", "resilver", true, 7.5},
      {"trim in progress, x% done, 3e1% then 4%", "trim", true, 30},
      {"none requested", "none", false, {}},
      {"scrubbed 45.3%, done", "other", false, {}},
      {"", "other", false, {}},
  };
  for (const Case& c : cases) {
    const PoolScan scan = read_pool_scan(std::string(c.text));
    EXPECT_EQ(scan.summary, c.text);
    EXPECT_EQ(scan.kind, c.kind) << c.text;
    EXPECT_EQ(scan.in_progress, c.in_progress) << c.text;
    EXPECT_EQ(scan.percent_done, c.percent) << c.text;
  }
  const PoolScan infinite = read_pool_scan("scrub inf%");
  ASSERT_TRUE(infinite.percent_done);
  EXPECT_TRUE(std::isinf(*infinite.percent_done));
  // JSON has no infinity, so the value is written as null although the struct keeps it.
  EXPECT_EQ(record::to_value(infinite)["percent_done"], record::Value(nullptr));
}

TEST(ParseOnePool, ABlankLineEndsTheTableUntilTheNextConfig) {
  const auto pool = parse_one_pool({
      "pool: p",
      "config:",
      "\tearly   ONLINE",
      "",
      "\tNAME STATE",
      "\tp     ONLINE 0 0 0",
      "",
      "\tq     ONLINE 0 0 0",
      "config:",
      "\t    r ONLINE 18446744073709551616 -1 7 a b c",
  });
  ASSERT_TRUE(pool);
  // The blank line after early does not keep p out, but the one after p drops q until the next
  // config. The base indentation of early still holds there, so four more spaces put r at depth 2.
  // Its first count is 2^64 and its second is negative, so both read as 0.
  const std::vector<PoolDevice> devices = {
      {0, "early", "ONLINE", 0, 0, 0, {}},
      {0, "p", "ONLINE", 0, 0, 0, {}},
      {2, "r", "ONLINE", 0, 0, 7, "a b c"},
  };
  EXPECT_EQ(pool->devices, devices);
}

}  // namespace
}  // namespace corvel::cn_platform
