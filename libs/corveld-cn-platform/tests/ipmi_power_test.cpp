/*
 * Checks the parsers for chassis state, power figures and network ports, and the builders that
 * join parsed records into power supplies and the server's identity. The parser tests give a
 * listing with repeated, misspelt or out-of-range lines and compare what is left. The builder
 * tests start from hand-made sensors, devices and controller records, so they don't depend on the
 * parsers' behaviour. No state is shared between them.
 */
#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/vesprix/ipmi/builders.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_power.hpp"

namespace corvel::cn_platform {
namespace {

using testing::ElementsAre;

TEST(ParseChassisStatus, ReadsTheListingOverItsStartValues) {
  // An empty listing shows the values that parsed lines are laid over.
  const auto start = parse_chassis_status("");
  EXPECT_EQ(start.power, "on");
  EXPECT_EQ(start.last_power_event, "AC power on");
  EXPECT_THAT(start.watchdog.action_options,
              ElementsAre("none", "reset", "power-cycle", "power-down"));
  EXPECT_TRUE(start.watchdog.present);

  // An empty event does not erase the one before it.
  const auto chassis = parse_chassis_status(
      "  System Power         : ON\r\n"
      "Power Restore Policy   : always-on\n"
      "Last Power Event       : command: ipmi\n"
      "Last Power Event       : \n"
      "Chassis Intrusion      : Active\n"
      "Power Overload         : True\n"
      "Main Power Fault       : yes\n"
      "Drive Fault            : true\n"
      "Drive Fault            : false\n"
      "Cooling/Fan  Fault     : true\n");
  EXPECT_EQ(chassis.power, "off");
  EXPECT_EQ(chassis.restore_policy, "always-on");
  EXPECT_EQ(chassis.last_power_event, "command: ipmi");
  EXPECT_EQ(chassis.intrusion, "open");
  // "True" counts in any case, "yes" does not. The later Drive Fault line wins, and the cooling
  // label with its two spaces is not recognised.
  EXPECT_EQ(chassis.faults, (ChassisFaults{true, false, false, false}));
}

TEST(ParsePower, ReadsDcmiTheDellPowerMonitorAndItsHistory) {
  // Figures are clamped to 32 unsigned bits: -4 becomes 0 and 5000000000 becomes 4294967295. The
  // unreadable second average replaces the first with 0.
  const auto dcmi = parse_dcmi_power(
      "    Instantaneous power reading:                   220 Watts\n"
      "    Minimum during sampling period:                 -4 Watts\n"
      "    Maximum during sampling period:         5000000000 Watts\n"
      "    Average power reading over sample period:     212.9 Watts\n"
      "    Average power reading over sample period:     n/a\n");
  EXPECT_EQ((std::array{dcmi.instantaneous, dcmi.min, dcmi.max, dcmi.avg}),
            (std::array<uint32_t, 4>{220, 0, 4'294'967'295, 0}));

  // A Statistic line decides where the lines below it go. The reading before the first one and the
  // peak under an unknown one are therefore dropped, and the first start time is kept.
  const auto monitor = parse_delloem_powermonitor(
      "Reading     : 9.9\n"
      "Statistic   : Cumulative Energy Consumption\n"
      "Start Time  : Mon Jan  1 00:00:00 2024\n"
      "Start Time  : later\n"
      "Reading     : 1234.5 kWh\n"
      "Statistic   : System Peak Power\n"
      "Start Time  : skipped\n"
      "Peak Reading : 428.9 W\n"
      "Statistic   : System Peak Amperage\n"
      "Peak Reading : 2.5 A\n"
      "Statistic   : something else\n"
      "Peak Reading : 99 A\n");
  EXPECT_EQ(monitor.cumulative_kwh, 1234.5);
  EXPECT_EQ(monitor.cumulative_since, "Mon Jan  1 00:00:00 2024");
  // 428.9 is cut off, not rounded.
  EXPECT_EQ(monitor.peak_w, 428u);
  EXPECT_EQ(monitor.peak_a, 2.5);

  // The first four numbers of a row are the minute, hour, day and week, and a fifth is ignored.
  // "120W" is not a number by itself and is skipped, so the week's minimum is 130. The indented
  // Min row does not count.
  const auto history = parse_delloem_history(
      "Statistic                 Last Minute  Last Hour  Last Day  Last Week\n"
      "Average Power Consumption 200 W        210 W      220 W     230 W     9\n"
      "Max Power Consumption     300 W        310 W      320 W     330 W\n"
      " Min Power Consumption    1 W 2 W 3 W 4 W\n"
      "Min Power Consumption     100 W        110 W      120W      120 W   130 W\n");
  ASSERT_TRUE(history);
  EXPECT_EQ(history->minute, (PowerWindow{200, 300, 100}));
  EXPECT_EQ(history->week, (PowerWindow{230, 330, 130}));
  // The Min row has three numbers, and one incomplete row voids the whole history.
  EXPECT_EQ(parse_delloem_history("Average Power 1 2 3 4\nMax Power 1 2 3 4\nMin Power 1 2 3\n"),
            std::nullopt);
}

TEST(ParseDelloemMac, ReadsThePortsAndTheIdracsAddress) {
  // Signs and leading zeros are accepted (+3, 007) but a negative port drops its row. A missing
  // status counts as enabled. The iDRAC line has no port number and is marked as the BMC's.
  const auto ports = parse_delloem_mac(
      "System LOMs\n"
      "NIC Number      MAC Address          Status\n"
      "0               00:11:22:33:44:55    Enabled\n"
      "+3              00:11:22:33:44:56    Disabled\n"
      "007             00:11:22:33:44:57\n"
      "-1              00:11:22:33:44:58    Enabled\n"
      "iDRAC MAC Address 00:11:22:33:44:59\n"
      "4   a:b   ENABLED\n");
  std::vector<std::string> seen;
  for (const auto& p : ports)
    seen.push_back(fmt::format("{} {} {} {}", p.port, p.mac, p.enabled, p.bmc));
  EXPECT_THAT(
      seen, ElementsAre("NIC 0 00:11:22:33:44:55 true false", "NIC 3 00:11:22:33:44:56 false false",
                        "NIC 7 00:11:22:33:44:57 true false", "iDRAC 00:11:22:33:44:59 true true",
                        "NIC 4 a:b true false"));
}

TEST(BuildPsus, PairsTheSuppliesSensorsWithTheirPresentFruDevices) {
  EXPECT_TRUE(build_psus({}, {}).empty());
  // The absent supply takes no place, so the 750 W model moves up to PS1.
  const std::vector<FruDevice> fru = {
      {.kind = "psu", .model = "gone", .present = false},
      {.kind = "psu", .model = "PWR SPLY,750W,RDNT", .present = true}};
  const std::vector<ThresholdSensor> sensors = {{.role = "psu2v", .value = 12.2},
                                                {.role = "psu2a", .value = 10.05},
                                                {.role = "psu3v", .value = 12.0}};
  const auto psus = build_psus(sensors, fru);
  ASSERT_EQ(psus.size(), 2u);
  // PS1 has a device but no sensors, so its readings are 0 and its state is err.
  EXPECT_EQ(psus[0], (Psu{1, "PS1", "PWR SPLY,750W,RDNT", 750, 0, 0, 0, "err"}));
  // The power is volts times amperes, rounded: 12.2 * 10.05 = 122.61, so 123. The sensor psu3v
  // adds no third supply.
  EXPECT_EQ(psus[1], (Psu{2, "PS2", "", 0, 12.2, 10.05, 123, "ok"}));

  // The W must touch its number, and the number must start a word of its own. 99999999999W doesn't
  // fit 32 bits, so the search goes on to 500W.
  const std::vector<std::pair<std::string_view, uint32_t>> models = {
      {"1100W", 1100}, {"750 W", 0}, {"12V750W", 0}, {"99999999999W 500W", 500}};
  for (const auto& [model, rated] : models) EXPECT_EQ(rated_watts(model), rated) << model;
}

TEST(BuildIdentity, NamesTheServerFromItsMainboardAndController) {
  const McInfo dell{.manufacturer = "DELL Inc",
                    .firmware = "2.83",
                    .ipmi_version = "2.0",
                    .product_id = "256 / 0x0100",
                    .is_dell = true};
  const std::vector<FruDevice> fru = {
      {.kind = "mainboard", .model = "PowerEdge R640", .serial = "CN1", .part = "0A"}};
  // The dash stands for no serial, so the next line supplies the service tag. The product id
  // containing 256 makes the controller an iDRAC8.
  const auto identity = build_identity(dell, fru, "10.0.0.5", "2.17.1", 72,
                                       "Product Serial : \u2014\nProduct Serial : ABC1234\n");
  EXPECT_EQ(record::to_json(record::to_value(identity)),
            R"j({"access":"in-band KCS + LAN (RMCP+)","bios":"2.17.1","bmcAuxFw":null,)j"
            R"("bmcFirmware":"2.83","bmcName":"iDRAC8","boardPart":"0A","boardSerial":"CN1",)"
            R"("formFactor":"rack","idracUrl":"https://10.0.0.5","ipmiVersion":"2.0",)"
            R"("mfg":"DELL Inc","model":"Dell PowerEdge R640","productId":"256 / 0x0100",)"
            R"("sdrRecords":72,"serviceTag":"ABC1234"})");
  const std::vector<FruDevice> dell_named = {{.kind = "mainboard", .model = "DELL R640"}};
  EXPECT_EQ(build_identity(dell, dell_named, "", "", 0, "").model, "Dell DELL R640");
  // Without an address there is no link, even for a Dell.
  EXPECT_EQ(build_identity(dell, dell_named, "", "", 0, "").idrac_url, std::nullopt);

  const McInfo other{.manufacturer = "Super Micro"};
  // With no mainboard the model falls back to the maker's name, and the address gives no link
  // because the controller isn't Dell's.
  const auto plain = build_identity(other, {}, "10.0.0.5", "", 0, "");
  EXPECT_EQ(plain.model, "Super Micro");
  EXPECT_EQ(plain.bmc_name, "BMC");
  EXPECT_EQ(plain.idrac_url, std::nullopt);
  EXPECT_EQ(plain.service_tag, std::nullopt);
}

}  // namespace
}  // namespace corvel::cn_platform
