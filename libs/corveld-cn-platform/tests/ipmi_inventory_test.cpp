/*
 * Checks the parsers for the hardware inventory and the event log against written-out listings.
 * Each result is flattened into one line of text, so that a single comparison covers the fields,
 * the number of records and their order. The inputs mix well-formed lines with repeated, empty and
 * unreadable ones to fix what is kept, replaced or dropped.
 */
#include <gmock/gmock.h>

#include "corveld-cn-platform/vesprix/ipmi/parse_inventory.hpp"

namespace corvel::cn_platform {
namespace {

using testing::ElementsAre;

TEST(ParseFru, ListsTheDescribedDevicesWithTheirBoardAndProductFields) {
  // A description line opens a device and the lines after it belong to that device, so the serial
  // ahead of the first one is lost. The empty maker leaves room for the product's, the first
  // serial stays, and the later board part replaces the earlier. A description without a name
  // drops its device with all its fields, and an unreadable id becomes 0.
  const auto devices = parse_fru(
      "Board Serial : before any device\n"
      "FRU Device Description : Builtin FRU Device (ID 0)\n"
      " Board Mfg Date        : Mon Jan  1 00:00:00 1996\n"
      " Board Mfg             : \n"
      " Product Manufacturer  : DELL\n"
      " Board Product         : PowerEdge R640\n"
      " Product Name          : ignored\n"
      " Board Serial          : CN1\n"
      " Board Serial          : CN2\n"
      " Board Part Number     : 0A\n"
      " Board Part Number     : 0B\n"
      " Product Part Number   : ignored\n"
      "FRU Device Description : PS1 (ID 3))\n"
      " Device not present (Requested sensor, data, or record not found)\n"
      "FRU Device Description : (ID 5)\n"
      " Board Product         : dropped with its device\n"
      "FRU Device Description : Riser (ID x)\n");
  std::vector<std::string> seen;
  for (const auto& d : devices) {
    seen.push_back(fmt::format("{} {} {} {} {} {} {} {} {}", d.id, d.device, d.kind, d.model,
                               d.serial, d.part, d.mfg, d.date, d.present));
  }
  EXPECT_THAT(seen, ElementsAre("0 Mainboard mainboard PowerEdge R640 CN1 0B DELL 1996-01-01 true",
                                "3 PS1 psu      false", "0 Riser other      true"));
  EXPECT_TRUE(parse_fru("").empty());

  const std::vector<std::pair<std::string_view, std::string_view>> kinds = {
      {"Power Supply 1 (ID 4)", "other"}, {"ndc (ID 9)", "nic"},
      {"BP0 (ID 12)", "backplane"},       {"Rear Backplane (ID 13)", "backplane"},
      {"hba330 (ID 14)", "raid"},         {"PWR2", "psu"}};
  for (const auto& [description, kind] : kinds) {
    EXPECT_EQ(parse_fru(fmt::format("FRU Device Description : {}\n", description))[0].kind, kind);
  }
  // The parts are rearranged without asking the calendar, hence 1996-01-32. A month that isn't
  // recognised, such as "jan", leaves the text unchanged.
  const std::vector<std::pair<std::string_view, std::string_view>> dates = {
      {"Tue Mar 14 05:30:00 2017 UTC", "2017-03-14"},
      {"Mon Jan 32 00:00:00 1996", "1996-01-32"},
      {"Mon jan 1 00:00:00 1996", "Mon jan 1 00:00:00 1996"},
      {"01/01/1996", "01/01/1996"},
      {"Mon Jan 1 00:00:00 12345", "12345-01-01"}};
  for (const auto& [given, stored] : dates) {
    EXPECT_EQ(
        parse_fru(fmt::format("FRU Device Description : X\nBoard Mfg Date : {}\n", given))[0].date,
        stored);
  }
}

TEST(ParseSel, ReadsTheLogsSizeAndItsEventRows) {
  const auto info = parse_sel_info(
      "Entries          : 1025\nPercent Used     : 9 %\n"
      "Free Space : 14720 bytes\n");
  EXPECT_EQ(info.total, 1025u);
  EXPECT_EQ(info.pct_used, 9u);
  // The capacity is the next multiple of 1024 above the count: 1025 gives 2048, a full 2048 gives
  // 3072, and an empty log 1024.
  EXPECT_EQ(info.cap, 2048u);
  EXPECT_EQ(parse_sel_info("Entries : 2048\n").cap, 3072u);
  EXPECT_EQ(parse_sel_info("").cap, 1024u);
  EXPECT_EQ(parse_sel_info("Percent Used : not available\n").pct_used, 0u);

  // Ids are hexadecimal, so 1f is 31 and 00FF is 255, but 4294967295 would be too large that way
  // and is taken as decimal. A row whose id is neither is dropped.
  const auto events = parse_sel_elist(
      "SEL has no entries\n"
      "   1 | 10/02/2020 | 16:31:55 | Temperature #0x01 | Upper Critical going high | Asserted | "
      "Reading 48 > Threshold 47 degrees C\n"
      "  1f | 02/29/2021 | 00:00:00 | Memory | Correctable ECC | ASSERTED\n"
      "00FF | Pre-Init   | 0000000012 | Fan | Failure detected | Deasserted | Reading 1200 < "
      "Threshold 1800 RPM\n"
      "4294967295 | 02/29/2024 | 23:59:60 | CPU | Fatal NMI |  | Reading -5 < Threshold 0 "
      "degrees C\n"
      "  zz | 10/02/2020 | 16:31:55 | x | y | Asserted\n");
  std::vector<std::string> seen;
  for (const auto& e : events) {
    seen.push_back(fmt::format("{} {} {} {} {} {}", e.id, e.ts, e.dir, e.sev,
                               e.reading.value_or("-"), e.threshold.value_or("-")));
  }
  // A time that doesn't exist, such as 29 February 2021, keeps its printed text. Deasserted events
  // are ok whatever they describe, even the fatal one.
  EXPECT_THAT(seen, ElementsAre("1 2020-10-02T16:31:55+00:00 asserted err 48 °C 47 °C",
                                "31 02/29/2021 00:00:00 asserted warn - -",
                                "255 Pre-Init 0000000012 deasserted ok 1200 1800",
                                "4294967295 02/29/2024 23:59:60 deasserted ok - 0 °C"));
  EXPECT_EQ(events[0].source, "Temperature #0x01");
  // Without a threshold the reading isn't taken either.
  EXPECT_EQ(split_reading("Reading 48"),
            (std::pair<std::optional<std::string>, std::optional<std::string>>{}));
  EXPECT_EQ(split_reading("Reading 12.5 > Threshold 12.3 Volts").first, "12.5");
}

}  // namespace
}  // namespace corvel::cn_platform
