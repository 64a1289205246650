// The hardware report from canned ipmitool outputs of the stand-in's fake BMC, and from a hung
// one.
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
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
  // Each key holds the words of a subcommand joined by single spaces, so the call ["mc", "info"]
  // is answered from "mc info". The twenty entries match the twenty calls the first test counts,
  // and the figures are chosen so that a value taken from the wrong output shows up in its checks.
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

// Puts the map under `outputs` in the fake's `bmc` state, where the tool's next calls find it.
// Call it before collecting. An empty object stands for a machine without a BMC: the second test
// gets no report from it.
void bmc_answers(record::Object outputs) {
  set_fake_state("bmc", record::to_json(record::Object{{"outputs", std::move(outputs)}}));
}

/// Moves on ten seconds every time it is read.
class PacedClock final : public Clock {
 public:
  // Reads through monotonic(), so asking for the wall time also uses up ten seconds.
  Time now() const override { return Time::from_unix(0) + monotonic(); }
  // fetch_add returns the value from before the addition, so the first read gives 0 s, the second
  // 10 s, the third 20 s. The count is in nanoseconds.
  Duration monotonic() const override { return Duration(reads_.fetch_add(10'000'000'000)); }
  // Returns at once and leaves the time alone, so reads alone move this clock.
  void sleep(Duration) override {}

 private:
  // Mutable because the clock's read methods are const, and atomic so that reads from several
  // threads would each still get a time of their own.
  mutable std::atomic<Duration::rep> reads_ = 0;
};

TEST(IpmiTool, ReportsADellMachineFromItsTwentySubcommands) {
  bmc_answers(dell_outputs());
  // The fake's call log may already hold calls of earlier tests, so the tests count from its
  // length at their start instead of expecting it to be empty.
  const auto before = fake_calls("ipmitool").size();
  ManualClock clock;
  const IpmiTool ipmi("/usr/sbin/ipmitool", {}, clock);
  const auto report = ipmi.collect();
  ASSERT_TRUE(report);
  auto asked = fake_calls("ipmitool");
  // Drops the earlier calls, which leaves this collection's own calls in the order they were made.
  // That order is checked at both ends below.
  asked.erase(asked.begin(), asked.begin() + static_cast<ptrdiff_t>(before));
  EXPECT_EQ(asked.size(), 20u);
  EXPECT_EQ(asked.front(), R"(["mc", "info"])");
  EXPECT_EQ(asked.back(), R"(["sdr", "info"])");

  EXPECT_EQ(report->vendor, "dell");
  // The board product of the built-in FRU device, "PowerEdge R640", with the vendor put in front.
  // The service tag is that device's product serial.
  EXPECT_EQ(report->identity.model, "Dell PowerEdge R640");
  EXPECT_EQ(report->identity.bmc_name, "iDRAC8");
  EXPECT_EQ(report->identity.service_tag, "ABC1234");
  EXPECT_EQ(report->identity.bios, "2.17.1");
  EXPECT_EQ(report->identity.sdr_records, 72u);
  EXPECT_EQ(report->identity.idrac_url, "https://10.0.0.5");
  EXPECT_EQ(report->bmc.net.nic_mode, "shared with failover lom2");
  EXPECT_EQ(report->bmc.sol.encryption, true);
  std::vector<std::string> posture;
  // Severities are compared in the order the report lists the findings, so a change of that order
  // fails here as well as a changed severity.
  for (const auto& finding : report->bmc.posture) posture.push_back(finding.severity);
  EXPECT_THAT(posture, ElementsAre("err", "warn", "warn", "info", "ok"));
  EXPECT_EQ(report->power.instantaneous, 182u);  // the meter, since DCMI read 0
  EXPECT_EQ(report->power.max, 300u);
  // Read out of the text "PWR SPLY,750W,RDNT" in the FRU data of PS1; no output gives the rating
  // as a field of its own.
  EXPECT_EQ(report->power.psus.at(0).rated, 750u);
  // Worked out from the supply's sensors: 230 V * 0.8 A = 184 W. It differs from the 182 W of the
  // consumption meter, so the two can't be mixed up unnoticed.
  EXPECT_EQ(report->power.psus.at(0).watts, 184u);
  EXPECT_EQ(report->power.cumulative_kwh, 1234.5);
  // The last of the four figures in each history line: average 4, maximum 8, minimum 3.
  EXPECT_EQ(report->power.history->week, (PowerWindow{4, 8, 3}));
  EXPECT_EQ(report->nics->at(0).port, "NIC 0");
  EXPECT_EQ(report->sel.at(0).id, 2u);  // the newest first
  EXPECT_EQ(report->sel_cap, 1024u);
  EXPECT_EQ(report->chassis.watchdog.countdown, 600u);

  // jq keeps the order of the keys it reads unless told to sort them: sorting changes nothing.
  const auto jq = [&](std::string_view options) {
    // Both calls print compactly, so -S can change nothing but the order of keys, which it sorts
    // in nested objects too. Equal outputs therefore prove that the report is already written with
    // sorted keys at every level.
    return run_process({.argv = {"/usr/bin/jq", std::string(options), "."},
                        .input = record::to_json(record::to_value(*report)),
                        .timeout = 60s})
        ->out;
  };
  EXPECT_EQ(jq("-Sc"), jq("-c"));

  // Within the minute the cached report is handed out, and no subcommand runs.
  clock.sleep(59s);
  EXPECT_EQ(ipmi.collect(), report);
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 20u);
  // This makes 59 + 1 = 60 s since the first collection. A report exactly one minute old is no
  // longer handed out, so the twenty subcommands run again and the count reaches 40.
  clock.sleep(1s);
  EXPECT_TRUE(ipmi.collect());
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 40u);
}

TEST(IpmiTool, AnOtherMachineRunsNoDellSubcommandAndNoBmcGivesNoReport) {
  auto outputs = dell_outputs();
  // Replaces the Dell answer, manufacturer included, while the delloem outputs stay in place. If
  // the tool asked for them regardless of the vendor, it would get answers and the checks below
  // would fail.
  outputs.set("mc info", "Manufacturer Name : Super Micro\nProduct ID : 1\n");
  // Without an entry the fake has no output for this subcommand, which makes one call of the
  // series fail while the rest succeed.
  outputs.take("chassis status");
  bmc_answers(std::move(outputs));
  const auto before = fake_calls("ipmitool").size();
  const auto report = IpmiTool().collect_fresh();
  ASSERT_TRUE(report);
  // 20 - 4 = 16: dell_outputs() has four delloem entries. The failed chassis status still counts,
  // as it was asked for.
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 16u);
  EXPECT_EQ(report->vendor, "generic");
  EXPECT_EQ(report->bmc.net.nic_mode, "shared (LOM)");
  EXPECT_EQ(report->power.cap.note, "DCMI power cap supported but not configured");
  // Fields without a value must be left out of the JSON altogether, so the key names themselves
  // are searched for; a null would fail these checks.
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
  // The fake sleeps for 60 s against a limit of 200 ms a subcommand, so the test ends quickly only
  // if the hung process is really cut off.
  fail_fake({.tool = "ipmitool", .prefix = {"sensor", "list"}, .sleep_seconds = 60});
  const auto before = fake_calls("ipmitool").size();
  const auto report = IpmiTool("/usr/sbin/ipmitool", {.subcommand = 200ms}).collect_fresh();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->sensors.empty());
  EXPECT_EQ(report->discrete.size(), 1u);  // the series went on
  // The subcommand that was cut off is in the log too, since it had been started: the full twenty.
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 20u);

  // A clock that moves ten seconds a look leaves time for five subcommands of the series.
  PacedClock paced;
  const auto cut = IpmiTool("/usr/sbin/ipmitool", {}, paced).collect_fresh();
  ASSERT_TRUE(cut);
  // 20 calls of the first collection and 5 of this one, counted from the same `before`.
  EXPECT_EQ(fake_calls("ipmitool").size() - before, 25u);
  // The event log's figures came in before time ran out, while the chassis status and the
  // self-test were not reached. What was read is kept, and the rest stays at its empty or
  // "unknown" value.
  EXPECT_EQ(cut->sel_total, 2u);
  EXPECT_TRUE(cut->chassis.power.empty());
  EXPECT_EQ(cut->bmc.selftest, "unknown");
}

/// OpenIPMI's simulator on lo, with the data of bmc/hardware.emu, which the fake ipmitool reaches
/// as Debian's own over RMCP+ while it runs.
class SimulatedBmc {
 public:
  // Returns once the simulator answers, or after 200 attempts, whose pauses alone come to 10 s.
  // Giving up raises no failure here: the test sees it as a missing report.
  SimulatedBmc() {
    // The test program stands in the build folder, bin/ of build/PRESET/ of the checkout.
    const auto checkout = std::filesystem::canonical("/proc/self/exe").parent_path() / "../../..";
    const auto data = std::filesystem::weakly_canonical(checkout / "tests/standins/host/bmc");
    std::filesystem::create_directories("/var/run/ipmi_sim");
    // run_process() blocks until the simulator ends, so it needs a thread. The thread uses `stop_`
    // through `this`, so the object must not go away before the thread is joined. The 60 s timeout
    // ends the simulator even if nobody cancels it.
    simulator_ = std::thread([this, data] {
      run_process({.argv = {"/usr/bin/ipmi_sim", "-n", "-c", data / "lan.conf", "-f",
                            data / "hardware.emu", "-s", "/var/run/ipmi_sim"},
                   .out = Sink::Discard,
                   .err = Sink::Discard,
                   .timeout = 60s,
                   .cancel = stop_})
          .ignore();
    });
    // Must come before the loop below, whose `mc info` would otherwise not be passed on to the
    // simulator.
    set_fake_state("bmc", R"({"forward": {"host": "127.0.0.1", "port": 9623, "user": "admin",
                                          "password": "admin"}})");
    for (int attempt = 0; attempt < 200 && !IpmiTool().run({"mc", "info"}, 5s); ++attempt) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ~SimulatedBmc() {
    // Cancel first, then join: the other way round, join() would wait until the simulator's 60 s
    // timeout. The fake's state is emptied last, so that later tests are not forwarded to a
    // simulator that has gone.
    stop_.cancel();
    simulator_.join();
    set_fake_state("bmc", "{}");
  }

 private:
  CancelToken stop_;
  std::thread simulator_;
};

TEST(IpmiTool, ReadsTheSimulatedBmcThroughDebiansIpmitool) {
  // Has to live until the report is collected, as its destructor stops the simulator.
  const SimulatedBmc bmc;
  const auto report = IpmiTool().collect();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->vendor, "generic");
  EXPECT_EQ(report->identity.mfg, "MontaVista Software, Inc.");
  EXPECT_EQ(report->identity.bmc_firmware, "9.08");
  // One number written twice, in decimal and in hex: 0x0f02 = 15 * 256 + 2 = 3842.
  EXPECT_EQ(report->identity.product_id, "3842 / 0x0f02");
  EXPECT_EQ(report->identity.model, "Stand-in R1");
  EXPECT_EQ(report->identity.board_serial, "CN1");
  EXPECT_EQ(report->identity.board_part, "0A");
  EXPECT_EQ(report->chassis.power, "off");
  EXPECT_EQ(report->chassis.restore_policy, "always-off");
  EXPECT_EQ(report->chassis.watchdog.action, "none");
  // The simulator's countdown is checked for being there, not for its value.
  EXPECT_TRUE(report->chassis.watchdog.countdown);
  EXPECT_EQ(report->bmc.net.ip, "0.0.0.0");
  EXPECT_EQ(report->bmc.snmp_community, "public");
  EXPECT_EQ(report->bmc.auth_type, "MD5");
  EXPECT_EQ(report->bmc.max_users, 63u);
  ASSERT_EQ(report->bmc.users.size(), 1u);
  EXPECT_EQ(report->bmc.users[0].name, "admin");
  EXPECT_EQ(report->sel_cap, 1024u);
  ASSERT_EQ(report->sensors.size(), 1u);
  EXPECT_EQ(report->sensors[0].role, "inlet");
  EXPECT_EQ(report->sensors[0].value, 23.0);
  EXPECT_EQ(report->sensors[0].th.ucr, 42.0);
  // A threshold that was not given stays nullopt, so it can't be taken for a limit of 0.
  EXPECT_EQ(report->sensors[0].th.lnr, std::nullopt);
  ASSERT_EQ(report->discrete.size(), 1u);
  EXPECT_EQ(report->discrete[0].detail, "Fully Redundant");
  ASSERT_EQ(report->fru.size(), 1u);
  EXPECT_EQ(report->fru[0].mfg, "Corvel");
  EXPECT_EQ(report->bmc.selftest, "unknown");  // the simulator knows no self-test
  EXPECT_EQ(report->identity.sdr_records, 2u);
}

}  // namespace
}  // namespace corvel::cn_platform
