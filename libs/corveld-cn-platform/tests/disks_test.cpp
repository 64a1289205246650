/*
 * Checks the parsers that turn the text of the host's disk tools into typed rows, and the JSON
 * written for one disk. Each parser takes a whole output and skips lines it cannot use, so one bad
 * line does not cost the others. A figure that cannot be read is mostly left empty, though the
 * rates of the extended iostat report fall back to zero. Where a device or attribute comes twice,
 * the rule for which one counts differs by parser.
 */
#include "corveld-cn-platform/vesprix/disks.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"

namespace corvel::cn_platform {
namespace {

TEST(FieldAfter, ReadsTheFirstTokenAfterTheKeyAsAnUnsignedNumber) {
  const std::string_view header = "c1t0d0  Soft Errors: 3 Hard Errors: 0 Transport Errors: 12 ";
  EXPECT_EQ(field_after(header, "Transport Errors:"), 12u);
  EXPECT_EQ(field_after(header, "Soft Errors:"), 3u);
  // The whole token must be a number that fits 64 bits: "1.5" is not read as 1. A key with nothing
  // after it and a line without the key both give nothing.
  const std::vector<std::pair<std::string_view, std::optional<uint64_t>>> cases = {
      {"K: +5", 5}, {"K: -1", {}},  {"K: 1.5", {}}, {"K: 18446744073709551616", {}},
      {"K:", {}},   {"other 4", {}}};
  for (const auto& [line, expected] : cases) EXPECT_EQ(field_after(line, "K:"), expected) << line;
}

TEST(ParseDiskinfo, ReadsSevenTabbedColumnsAndSkipsShortOrNamelessLines) {
  // An eighth column is ignored, a line of six is dropped, and so is one whose device is blank.
  // The last line repeats c1t0d0 and stays a row of its own, since duplicates are not merged here.
  const auto rows = parse_diskinfo(
      "SCSI\tc1t0d0\tATA\tDISK\t1000\tno\tyes\textra\n"
      "NvMe\tc2t0d0\t\t  \t-\tno\tYES\n"
      "SCSI\tc3t0d0\tATA\tDISK\t1\tno\n"
      "SCSI\t  \tATA\tDISK\t1\tno\tno\n"
      "SCSI\tc1t0d0\tATA\tDISK\t2\tno\tno\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].device, "c1t0d0");
  EXPECT_EQ(rows[0].vendor, "ATA");
  EXPECT_EQ(rows[0].size_bytes, 1000u);
  // Taken from the seventh column: the sixth says "no" on this line.
  EXPECT_EQ(rows[0].ssd, true);
  EXPECT_FALSE(rows[0].nvme);
  EXPECT_TRUE(rows[1].nvme);
  EXPECT_EQ(rows[1].vendor, std::nullopt);
  EXPECT_EQ(rows[1].product, std::nullopt);
  EXPECT_EQ(rows[1].size_bytes, std::nullopt);
  // "YES" is neither "yes" nor "no" as the tool writes them, so it stays unknown rather than
  // false.
  EXPECT_EQ(rows[1].ssd, std::nullopt);
  // The carriage return at the end of the line must not spoil the last column.
  EXPECT_EQ(rows[2].ssd, false);
}

TEST(ParseIostatEn, ReadsEachDeviceBlockAndTheLaterOfTwoForOneDevice) {
  // A line that starts in the first column with a device and its error counts opens a block, and
  // text before the first one is dropped. The indented line looks like a header but does not open
  // a block, nor does its 99 replace the 1 already read.
  const auto blocks = parse_iostat_en(
      "Vendor: ignored before any header Serial No: NOPE\n"
      "c1t0d0           Soft Errors: 1 Hard Errors: 2 Transport Errors: 3\n"
      "Vendor: ATA      Product: Big  Disk 9    Revision: 1.0 Serial No:  S1 extra\n"
      "Illegal Request: 0 Predictive Failure Analysis: 7\n"
      " c9t9d9 Soft Errors: 99 (indented: part of the block above)\n"
      "c2t0d0 Soft Errors: 0 Hard Errors: - Transport Errors: 0\n"
      "Product: Rest Of Line  \n"
      "Serial No:\n"
      "c2t0d0 Soft Errors: 5 Hard Errors: 5 Transport Errors: 5\n");
  ASSERT_EQ(blocks.size(), 2u);
  const EnRow& first = blocks.at("c1t0d0");
  EXPECT_EQ(first.soft_errors, 1u);
  EXPECT_EQ(first.transport_errors, 3u);
  // The product runs up to "Revision:" with its inner spaces kept, while the serial ends at the
  // first space, so "extra" is not part of it.
  EXPECT_EQ(first.product, "Big  Disk 9");
  EXPECT_EQ(first.serial, "S1");
  EXPECT_EQ(first.pfa, 7u);
  const EnRow& second = blocks.at("c2t0d0");
  EXPECT_EQ(second.soft_errors, 5u);
  EXPECT_EQ(second.product, std::nullopt);  // the second block replaced the first
  // The first c2t0d0 block on its own does have a product, which shows that above it was replaced
  // as a whole and not merged.
  EXPECT_EQ(parse_iostat_en("c2t0d0 Soft Errors: 0 Hard Errors: - Transport Errors: 0\n"
                            "Product: Rest Of Line  \nSerial No:\n")
                .at("c2t0d0")
                .product,
            "Rest Of Line");
}

TEST(ParseIostatXnLast, ReadsOnlyTheLastReportsElevenColumnLines) {
  const std::string_view header =
      "    r/s    w/s   kr/s   kw/s wait actv wsvc_t asvc_t  %w  %b device\n";
  // The first report must be passed over, so c1t0d0 reads 1.5 and not 9.0. In the last one, "x"
  // becomes 0.0 and keeps its row, but c3t0d0 has twelve columns and is dropped.
  const auto rates = parse_iostat_xn_last(
      fmt::format("   extended device statistics\n{}"
                  "    9.0    9.0    9.0    9.0  0.0  0.0    0.0    9.0   0   9 c1t0d0\n"
                  "   extended device statistics\n{}"
                  "    1.5    2.0    3.0    4.0  0.0  0.0    0.0    6.5   0  12 c1t0d0\n"
                  "    x      2.0    3.0    4.0  0.0  0.0    0.0    6.5   0  12 c2t0d0\n"
                  "    1.0    2.0    3.0    4.0  0.0  0.0    0.0    6.5   0  12 c3t0d0 more\n",
                  header, header));
  ASSERT_EQ(rates.size(), 2u);
  const XnRow& row = rates.at("c1t0d0");
  EXPECT_EQ(row.read_ops, 1.5);
  EXPECT_EQ(row.write_kbps, 4.0);
  EXPECT_EQ(row.svc_t_ms, 6.5);
  EXPECT_EQ(row.busy_pct, 12.0);
  EXPECT_EQ(rates.at("c2t0d0").read_ops, 0.0);
  // Text without a header is read as one report; the tenth column is the busy share.
  EXPECT_EQ(parse_iostat_xn_last("1 2 3 4 5 6 7 8 9 10 d\n").at("d").busy_pct, 10.0);
}

TEST(ParseSmartctlJson, ReadsStatusCountersAndTheWearThatCounts) {
  EXPECT_EQ(parse_smartctl_json("not json"), std::nullopt);

  // A later Reallocated_Sector_Ct replaces an earlier one, so 8 counts. Wear takes the first
  // attribute that has a value: 100 - 97 = 3, and the later SSD_Life_Left of 50 does not change
  // it. The temperature 35.0 is refused because it is not written as an integer.
  const auto ata = parse_smartctl_json(R"({
      "smart_status": {"passed": false}, "temperature": {"current": 35.0},
      "power_on_time": {"hours": 1000},
      "ata_smart_attributes": {"table": [
          {"name": 5, "value": 1},
          {"name": "Reallocated_Sector_Ct", "raw": {"value": 4}},
          {"name": "Media_Wearout_Indicator"},
          {"name": "Media_Wearout_Indicator", "value": 97},
          {"name": "SSD_Life_Left", "value": 50},
          {"name": "Reallocated_Sector_Ct", "raw": {"value": 8}}]}})");
  ASSERT_TRUE(ata);
  EXPECT_EQ(ata->smart, "FAILING");
  EXPECT_EQ(ata->temp_c, std::nullopt);
  EXPECT_EQ(ata->power_on_hours, 1000u);
  EXPECT_EQ(ata->reallocated, 8u);
  EXPECT_EQ(ata->wear_pct, 3.0);

  // The drive's own percentage_used of 3 goes before the attribute table, which would give 100 -
  // 90 = 10. A raw value given as text is not read.
  const auto nvme = parse_smartctl_json(R"({"smart_status": {"passed": true},
      "nvme_smart_health_information_log": {"percentage_used": 3},
      "ata_smart_attributes": {"table": [{"name": "Wear_Leveling_Count", "value": 90},
          {"name": "Reallocated_Sector_Ct", "raw": {"value": "8"}}]}})");
  EXPECT_EQ(nvme->smart, "PASSED");
  EXPECT_EQ(nvme->wear_pct, 3.0);
  EXPECT_EQ(nvme->reallocated, std::nullopt);
  // 100 - 120 would be -20; wear is held at zero.
  EXPECT_EQ(parse_smartctl_json(R"({"ata_smart_attributes": {"table": [
                {"name": "Wear_Leveling_Count", "value": 120}]}})")
                ->wear_pct,
            0.0);
}

TEST(DiskHealth, WritesAllTwentyFourKeysSortedWithNulls) {
  // JSON has no infinity, so busy_pct must come out as null like the fields that were not set.
  DiskHealth disk{.device = "c1t0d0", .busy_pct = std::numeric_limits<double>::infinity()};
  const auto written = record::to_json(record::to_value(disk));
  EXPECT_EQ(written,
            R"({"busy_pct":null,"device":"c1t0d0","hard_errors":null,"pfa":null,"pool":null,)"
            R"("power_on_hours":null,"product":null,"read_kbps":null,"read_ops":null,)"
            R"("reallocated":null,"serial":null,"size_bytes":null,"slot":null,"smart":null,)"
            R"("soft_errors":null,"ssd":null,"svc_t_ms":null,"temp_c":null,)"
            R"("transport_errors":null,"vdev":null,"vendor":null,"wear_pct":null,)"
            R"("write_kbps":null,"write_ops":null})");
}

}  // namespace
}  // namespace corvel::cn_platform
