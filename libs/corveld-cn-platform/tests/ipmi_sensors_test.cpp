/*
 * Feeds literal sensor tables to three text parsers and compares the records that come out. One
 * test covers rows with readings and thresholds; the other covers compact state rows and the
 * separate record count. Rows that do not fit vanish without an error, so the expected lists also
 * show which input must be dropped.
 */
#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_sensors.hpp"

namespace corvel::cn_platform {
namespace {

using testing::ElementsAre;

TEST(ParseSensorList, ReadsEachSensorWithAReadingInAKnownUnit) {
  // Of the bare Temp rows, only those kept take a number: 40.000 becomes CPU1 and 42.000 becomes
  // CPU2, because the na and degrees F rows are skipped without counting. The unknown status "bad"
  // reads as ok and an eleventh column is tolerated, while the nine-column System Temp row yields
  // nothing.
  const auto sensors = parse_sensor_list(
      "Inlet Temp       | 23.000     | degrees C  | ok    | na        | -7.000    | 3.000     "
      "| 38.000    | 42.000    | na\r\n"
      "Temp             | na         | degrees C  | na    | na | na | na | na | na | na\n"
      "Temp             | 40.000     | degrees C  | NC    | na | na | na | x  | 90 | na\n"
      "Temp             | 41.000     | degrees F  | ok    | na | na | na | na | na | na\n"
      "Temp             | 42.000     | degrees C  | bad   | na | na | na | na | na | na | more\n"
      "Fan 1A           | 3600.000   | RPM        | ok    | na | na | na | na | na | na\n"
      "FAN 1A           | 3600.000   | RPM        | ok    | na | na | na | na | na | na\n"
      "Pwr Consumption  | 212.7      | Watts      | ok    | na | na | na | na | na | na\n"
      "System Temp      | 30         | degrees C  | ok    | na | na | na | na | na\n"
      "PS1 Status       | 0x1        | discrete   | 0x0100| na | na | na | na | na | na\n");
  std::vector<std::string> seen;
  for (const auto& s : sensors) seen.push_back(s.name + "/" + s.role + "/" + s.status);
  EXPECT_THAT(seen, ElementsAre("Inlet Temp/inlet/ok", "CPU1 Temp/cpu1/nc", "CPU2 Temp/cpu2/ok",
                                "Fan 1A/fan1a/ok", "FAN 1A/fan-1a/ok", "Pwr Consumption/power/ok"));
  EXPECT_EQ(record::to_json(record::to_value(sensors[0])),
            R"({"entity":"","kind":"temp","name":"Inlet Temp","role":"inlet","status":"ok",)"
            R"("th":{"lcr":-7.0,"lnc":3.0,"lnr":null,"ucr":42.0,"unc":38.0,"unr":null},)"
            R"("trend":[23.0],"unit":"°C","value":23.0})");
  // An unreadable threshold such as x is left empty on its own; the row and its neighbouring limit
  // of 90 survive.
  EXPECT_EQ(sensors[1].th.unc, std::nullopt);
  EXPECT_EQ(sensors[1].th.ucr, 90.0);
  EXPECT_EQ(sensors[5].value, 212.7);
  EXPECT_TRUE(parse_sensor_list("Error: no sensors\n").empty());
}

TEST(ParseSdrCompact, KeepsTheSixGroupsAndTellsRepeatedNamesApart) {
  const auto sensors = parse_sdr_compact(
      "PS Redundancy    | 77h | ok  |  7.1 | Fully Redundant\n"
      "PS1 PG Fail      | 60h | ok  | 10.1 | State Deasserted\n"
      "DIMM Presence    | 01h | ok  | 32.1 | State Asserted\n"
      "DIMM Presence    | 02h | NC  | 32.2 | \n"
      "DIMM Presence    | 03h | xx  | 32.3 | Disabled\n"
      "CPU1 VCORE PG    | 04h | CR  |  3.1 | No Reading\n"
      "PCIe Slot1       | 05h | ok  |  7.1 | Present\n"
      "PCI Parity       | 06h | ok  |  7.1 | ok\n"
      "ROMB Battery     | 07h | ok  |  7.1 | ok\n"
      "Presence         | 08h | ok  |  7.1 | ok\n"
      "dimm 1           | 09h | ok  |  7.1 | ok\n"
      "Intrusion        | 0ah | ok\n");
  std::vector<std::string> seen;
  for (const auto& s : sensors) {
    seen.push_back(fmt::format("{}|{}|{}|{}", s.group, s.name, s.state, s.detail));
  }
  // A repeated name gets its fourth column appended from the second occurrence on, so the first
  // stays plain. DIMM Presence lands under Memory and not Presence, so the order in which groups
  // are tried matters. The rows Presence, dimm 1 and the three-column Intrusion match nothing and
  // are left out.
  EXPECT_THAT(seen, ElementsAre("Redundancy|PS Redundancy|ok|Fully Redundant",
                                "Power rails|PS1 PG Fail|ok|power good",
                                "Memory · RAS|DIMM Presence|ok|asserted",
                                "Memory · RAS|DIMM Presence (32.2)|warn|ok",
                                "Memory · RAS|DIMM Presence (32.3)|idle|—",
                                "Power rails|CPU1 VCORE PG|err|—", "Presence|PCIe Slot1|ok|Present",
                                "CPU · IO|PCI Parity|ok|ok", "Batteries|ROMB Battery|ok|ok"));

  // The first line with the exact label decides, even when its value is bad: "72 records" gives 0
  // and the later 9 is not tried. 4294967296 is one more than uint32_t holds and also gives 0.
  const std::vector<std::pair<std::string_view, uint32_t>> counts = {
      {"SDR Version : 0x51\nRecord Count : 72\nRecord Count : 9\n", 72},
      {"Record Count : +7\n", 7},
      {"Record Count : 72 records\nRecord Count : 9\n", 0},
      {"record count : 72\n", 0},
      {"Record Count : 4294967296\n", 0},
      {"", 0}};
  for (const auto& [text, count] : counts) EXPECT_EQ(parse_sdr_record_count(text), count) << text;
}

}  // namespace
}  // namespace corvel::cn_platform
