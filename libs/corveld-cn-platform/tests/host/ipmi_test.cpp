// The hardware report from canned ipmitool outputs of the stand-in's fake BMC, and from a hung
// one.
#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/vesprix/ipmi/ipmi_tool.hpp"
#include "support/standin.hpp"

namespace corvel::cn_platform {
namespace {

using corvel::testing::fail_fake;
using corvel::testing::fake_calls;
using corvel::testing::set_fake_state;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

/// The outputs of a Dell machine's BMC, by subcommand.
record::Object dell_outputs() {
  return record::Object{
      {"mc info",
       "Device ID                 : 32\nFirmware Revision         : 2.83\n"
       "IPMI Version              : 2.0\nManufacturer Name         : DELL Inc\n"
       "Product ID                : 256 (0x0100)\n"},
      {"sensor list",
       "Inlet Temp       | 23.000     | degrees C  | ok    | na | -7.000 | 3.000 | 38.000 | "
       "42.000 | na\nPwr Consumption  | 182.000    | Watts      | ok    | na | na | na | na | "
       "na | na\nVoltage 1        | 230.000    | Volts      | ok    | na | na | na | na | na | "
       "na\nCurrent 1        | 0.800      | Amps       | ok    | na | na | na | na | na | na\n"},
      {"sdr elist compact", "PS Redundancy    | 77h | ok  |  7.1 | Fully Redundant\n"},
      {"sel info", "Entries          : 2\nPercent Used     : 1%\n"},
      {"sel elist",
       "   1 | 10/02/2020 | 16:31:55 | Temperature #0x01 | Upper Critical going high | "
       "Asserted | Reading 48 > Threshold 47 degrees C\n"
       "   2 | 10/02/2020 | 16:32:55 | Temperature #0x01 | Upper Critical going high | "
       "Deasserted\n"},
      {"chassis status", "System Power         : on\nChassis Intrusion    : inactive\n"},
      {"mc watchdog get", "Watchdog Timer Is    : Stopped\nInitial Countdown    : 600 sec\n"},
      {"lan print 1",
       "IP Address Source       : Static Address\nIP Address              : 10.0.0.5\n"
       "MAC Address             : 00:11:22:33:44:55\nAuth Type Enable        : Callback : MD5\n"
       "RMCP+ Cipher Suites     : 0,1,2,3\nSNMP Community String   : public\n"},
      {"delloem lan get", "  shared with failover lom2 \n"},
      {"user summary 1", "Maximum IDs         : 16\nEnabled User Count  : 2\n"},
      {"user list 1",
       "ID  Name     Callin  Link Auth  IPMI Msg   Channel Priv Limit\n"
       "2   root     false   true       true       ADMINISTRATOR\n"
       "3   ops      false   true       true       ADMINISTRATOR\n"},
      {"sol info 1", "Enabled                         : true\nForce Encryption : true\n"},
      {"mc selftest", "Selftest: passed\n"},
      {"fru print",
       "FRU Device Description : Builtin FRU Device (ID 0)\n Board Product : PowerEdge R640\n"
       " Board Serial : CN1\n Product Serial : ABC1234\n"
       "FRU Device Description : PS1 (ID 3)\n Board Product : PWR SPLY,750W,RDNT\n"},
      {"delloem mac list", "0   00:11:22:33:44:55   Enabled\n"},
      {"dcmi power reading",
       "    Instantaneous power reading:                   0 Watts\n"
       "    Maximum during sampling period:                300 Watts\n"},
      {"delloem powermonitor",
       "Statistic   : Cumulative Energy Consumption\nStart Time  : Mon Jan  1 00:00:00 2024\n"
       "Reading     : 1234.5 kWh\n"},
      {"delloem powermonitor powerconsumptionhistory",
       "Average Power Consumption 1 W 2 W 3 W 4 W\nMax Power Consumption 5 W 6 W 7 W 8 W\n"
       "Min Power Consumption 0 W 1 W 2 W 3 W\n"},
      {"mc getsysinfo system_fw_version", "2.17.1\n"},
      {"sdr info", "Record Count : 72\n"},
  };
}

void bmc_answers(record::Object outputs) {
  set_fake_state("bmc", record::to_json(record::Object{{"outputs", std::move(outputs)}}));
}

/// Moves on ten seconds every time it is read.
class PacedClock final : public Clock {
 public:
  Time now() const override { return Time::from_unix(0) + monotonic(); }
  Duration monotonic() const override { return Duration(reads_.fetch_add(10'000'000'000)); }
  void sleep(Duration) override {}

 private:
  mutable std::atomic<Duration::rep> reads_ = 0;
};

TEST(IpmiTool, ReportsADellMachineFromItsTwentySubcommands) {
  bmc_answers(dell_outputs());
  const auto before = fake_calls("ipmitool").size();
  ManualClock clock;
  const IpmiTool ipmi("/usr/sbin/ipmitool", {}, clock);
  const auto report = ipmi.collect();
  ASSERT_TRUE(report);
  auto asked = fake_calls("ipmitool");
  asked.erase(asked.begin(), asked.begin() + static_cast<ptrdiff_t>(before));
  EXPECT_EQ(asked.size(), 20u);
  EXPECT_EQ(asked.front(), R"(["mc", "info"])");
  EXPECT_EQ(asked.back(), R"(["sdr", "info"])");

  EXPECT_EQ(report->vendor, "dell");
  EXPECT_EQ(report->identity.model, "Dell PowerEdge R640");
  EXPECT_EQ(report->identity.bmc_name, "iDRAC8");
  EXPECT_EQ(report->identity.service_tag, "ABC1234");
  EXPECT_EQ(report->identity.bios, "2.17.1");
  EXPECT_EQ(report->identity.sdr_records, 72u);
  EXPECT_EQ(report->identity.idrac_url, "https://10.0.0.5");
  EXPECT_EQ(report->bmc.net.nic_mode, "shared with failover lom2");
  EXPECT_EQ(report->bmc.sol.encryption, true);
  std::vector<std::string> posture;
  for (const auto& finding : report->bmc.posture) posture.push_back(finding.severity);
  EXPECT_THAT(posture, ElementsAre("err", "warn", "warn", "info", "ok"));
  EXPECT_EQ(report->power.instantaneous, 182u);  // the meter, since DCMI read 0
  EXPECT_EQ(report->power.max, 300u);
  EXPECT_EQ(report->power.psus.at(0).rated, 750u);
  EXPECT_EQ(report->power.psus.at(0).watts, 184u);
  EXPECT_EQ(report->power.cumulative_kwh, 1234.5);
  EXPECT_EQ(report->power.history->week, (PowerWindow{4, 8, 3}));
  EXPECT_EQ(report->nics->at(0).port, "NIC 0");
  EXPECT_EQ(report->sel.at(0).id, 2u);  // the newest first
  EXPECT_EQ(report->sel_cap, 1024u);
  EXPECT_EQ(report->chassis.watchdog.countdown, 600u);

  // Within the minute the cached report is handed out, and no subcommand runs.
  clock.sleep(59s);
  EXPECT_EQ(ipmi.collect(), report);
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 20u);
  clock.sleep(1s);
  EXPECT_TRUE(ipmi.collect());
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 40u);
}

TEST(IpmiTool, AnOtherMachineRunsNoDellSubcommandAndNoBmcGivesNoReport) {
  auto outputs = dell_outputs();
  outputs.set("mc info", "Manufacturer Name : Super Micro\nProduct ID : 1\n");
  outputs.take("chassis status");
  bmc_answers(std::move(outputs));
  const auto before = fake_calls("ipmitool").size();
  const auto report = IpmiTool().collect_fresh();
  ASSERT_TRUE(report);
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 16u);
  EXPECT_EQ(report->vendor, "generic");
  EXPECT_EQ(report->bmc.net.nic_mode, "shared (LOM)");
  EXPECT_EQ(report->power.cap.note, "DCMI power cap supported but not configured");
  const auto json = record::to_json(record::to_value(*report));
  EXPECT_THAT(json, ::testing::Not(::testing::HasSubstr("\"nics\"")));
  EXPECT_THAT(json, ::testing::Not(::testing::HasSubstr("\"history\"")));
  EXPECT_EQ(report->chassis.power, "");  // failed: the empty record, but the watchdog's reading
  EXPECT_EQ(report->chassis.watchdog.countdown, 600u);

  bmc_answers({});
  EXPECT_EQ(IpmiTool().collect(), std::nullopt);
}

TEST(IpmiTool, AHungSubcommandIsCutOffAndTheCollectionEndsAtItsBound) {
  bmc_answers(dell_outputs());
  fail_fake({.tool = "ipmitool", .prefix = {"sensor", "list"}, .sleep_seconds = 60});
  const auto before = fake_calls("ipmitool").size();
  const auto report = IpmiTool("/usr/sbin/ipmitool", {.subcommand = 200ms}).collect_fresh();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->sensors.empty());
  EXPECT_EQ(report->discrete.size(), 1u);  // the series went on
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 20u);

  // A clock that moves ten seconds a look leaves time for five subcommands of the series.
  PacedClock paced;
  const auto cut = IpmiTool("/usr/sbin/ipmitool", {}, paced).collect_fresh();
  ASSERT_TRUE(cut);
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 25u);
  EXPECT_EQ(cut->sel_total, 2u);
  EXPECT_TRUE(cut->chassis.power.empty());
  EXPECT_EQ(cut->bmc.selftest, "unknown");
}

}  // namespace
}  // namespace corvel::cn_platform
