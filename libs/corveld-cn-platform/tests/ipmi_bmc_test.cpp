/*
 * Feeds written-out listings to the parsers for the BMC's controller, self-test, watchdog,
 * network, users and serial console, and compares the records they return. Many inputs repeat a
 * label, change its case or spoil a value, to fix which line wins and what an unreadable value
 * becomes. Other tests check how the records turn into JSON and how derive_posture draws findings
 * from a filled Bmc. The tests share no state and run no tool, so their order doesn't matter.
 */
#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"

namespace corvel::cn_platform {
namespace {

using testing::ElementsAre;

TEST(HardwareReport, AnEmptyReportHasEveryKeyButNicsAndHistory) {
  const auto json = record::to_json(record::to_value(HardwareReport{}));
  // These two keys must be missing altogether, whereas other unset values, such as bmcAuxFw below,
  // are written as null.
  EXPECT_THAT(json, testing::Not(testing::HasSubstr("\"nics\"")));
  EXPECT_THAT(json, testing::Not(testing::HasSubstr("\"history\"")));
  const auto power = record::to_json(record::to_value(Power{}));
  EXPECT_EQ(power,
            R"({"avg":0,"cap":{"enabled":false,"limitW":null,"note":"","supported":false},)"
            R"("cumulativeKwh":null,"cumulativeSince":null,"instantaneous":0,"max":0,"min":0,)"
            R"("peakA":null,"peakAat":null,"peakW":null,"peakWat":null,"period":"","psus":[]})");
  EXPECT_THAT(json, testing::HasSubstr(R"("bmcAuxFw":null)"));
  // JSON has no NaN, so a sensor without a number must come out as null.
  const ThresholdSensor sensor{.value = std::nan("")};
  EXPECT_THAT(record::to_json(record::to_value(sensor)), testing::HasSubstr(R"("value":null)"));
}

TEST(ParseMcInfo, ReadsTheControllerAndReshapesItsProductId) {
  // The second firmware line replaces the first, and its carriage return must not end up in the
  // value. The label in lower case does not replace the manufacturer.
  const auto info = parse_mc_info(
      "Device ID                 : 32\n"
      "Firmware Revision         : 1.00\n"
      "Firmware Revision         : 2.83\r\n"
      "IPMI Version              : 2.0\n"
      "Manufacturer Name         : DELL Inc\n"
      "manufacturer name         : ignored\n"
      "Product ID                : 256 (0x0100)\n");
  EXPECT_EQ(info.firmware, "2.83");
  EXPECT_EQ(info.ipmi_version, "2.0");
  EXPECT_EQ(info.manufacturer, "DELL Inc");
  EXPECT_EQ(info.product_id, "256 / 0x0100");
  EXPECT_TRUE(info.is_dell);
  // The bracketed part moves behind " / " and its closing brackets go, even two of them: "1 (2))"
  // becomes "1 / 2". Without brackets the id stays as it is.
  const std::vector<std::pair<std::string_view, std::string_view>> ids = {
      {"256", "256"}, {"(0x0100)", " / 0x0100"}, {"1 (2))", "1 / 2"}};
  for (const auto& [given, read] : ids) {
    EXPECT_EQ(parse_mc_info(fmt::format("Product ID : {}\n", given)).product_id, read);
  }
  EXPECT_FALSE(parse_mc_info("Manufacturer Name : Super Micro\n").is_dell);
  EXPECT_TRUE(parse_mc_info("Manufacturer Name : Dell Inc.\n").is_dell);
  // The maker is decided first: 256 from another maker is still a plain BMC. For Dell the id need
  // not equal 256, as 2567 also gives iDRAC8, while 25 falls to iDRAC9.
  EXPECT_EQ(bmc_name_for(false, "256"), "BMC");
  EXPECT_EQ(bmc_name_for(true, "2567"), "iDRAC8");
  EXPECT_EQ(bmc_name_for(true, "25"), "iDRAC9");
}

TEST(ParseSelftestAndWatchdog, ReadTheirLabelsAsTheToolPrintsThem) {
  // The first result line wins, so a later "passed" can't hide the error.
  EXPECT_EQ(parse_selftest("Selftest: device error\nSelftest: passed\n"), "device error");
  EXPECT_EQ(parse_selftest("nothing here\n"), "unknown");

  const std::vector<std::pair<std::string_view, std::string_view>> actions = {
      {"Hard Reset (0x01)", "reset"},
      {"Power Cycle (0x03)", "power-cycle"},
      {"Power Down (0x02)", "power-down"},
      {"No action (0x00)", "none"},
      {"something else", "none"}};
  for (const auto& [printed, action] : actions) {
    // `present` is set beforehand, because the parser fills in a record that its caller owns and
    // must leave this field alone.
    Watchdog watchdog{.present = true};
    parse_watchdog(fmt::format("Watchdog Timer Actions: {}\n", printed), watchdog);
    EXPECT_EQ(watchdog.action, action) << printed;
    EXPECT_TRUE(watchdog.present);
  }
  Watchdog watchdog;
  parse_watchdog(
      "Watchdog Timer Is : Running\nInitial Countdown : 600.0 sec\n"
      "Present Countdown : 599.9 sec\n",
      watchdog);
  EXPECT_TRUE(watchdog.running);
  EXPECT_EQ(watchdog.countdown, 600u);
  // With no number in the initial countdown, the present one is used, here 42.
  Watchdog later;
  parse_watchdog(
      "Watchdog Timer Is : Started/Running\nInitial Countdown : n/a\n"
      "Present Countdown : 42 sec\n",
      later);
  EXPECT_FALSE(later.running);
  EXPECT_EQ(later.countdown, 42u);
  Watchdog negative;
  // -5 must become 0 and not wrap round to a huge unsigned number.
  parse_watchdog("Initial Countdown : -5 sec\n", negative);
  EXPECT_EQ(negative.countdown, 0u);

  // The number has to be a word of its own: "115.2 kbps" and "1e3 W" are read, but "12W" gives
  // nothing.
  EXPECT_EQ(lead_num("  115.2 kbps"), 115.2);
  EXPECT_EQ(lead_num("1e3 W"), 1000.0);
  EXPECT_EQ(lead_num("12W"), std::nullopt);
  EXPECT_EQ(lead_num(""), std::nullopt);
}

TEST(ParseLan, ReadsTheNetworkAndSecuritySettingsOfTheChannel) {
  // The empty MAC line is passed over and the first filled one is kept, so the third MAC is
  // ignored. The gateway's address and its MAC have similar labels and must not be mixed up.
  const std::string_view lan =
      "IP Address Source       : DHCP Address\n"
      "IP Address              : 10.0.0.5\n"
      "Subnet Mask             : 255.255.255.0\n"
      "MAC Address             : \n"
      "MAC Address             : 00:11:22:33:44:55\n"
      "MAC Address             : 66:77:88:99:aa:bb\n"
      "Default Gateway IP      : 10.0.0.1\n"
      "Default Gateway MAC     : 00:00:00:00:00:01\n"
      "802.1q VLAN ID          : 42\n"
      "Auth Type Support       : NONE MD2 PASSWORD\n"
      "Auth Type Enable        : Callback : MD5\n"
      "RMCP+ Cipher Suites     : 0,1,2,3 , 4\n"
      "SNMP Community String   : public\n";
  const auto net = parse_lan_print(lan);
  EXPECT_EQ(record::to_json(record::to_value(net)),
            R"({"gateway":"10.0.0.1","ip":"10.0.0.5","ipSource":"DHCP",)"
            R"("mac":"00:11:22:33:44:55","mask":"255.255.255.0","nicMode":"","vlan":42})");
  const auto security = parse_lan_security(lan);
  // MD2 comes from the Support line, which stands ahead of the Enable line with its MD5.
  EXPECT_EQ(security.auth_type, "MD2");
  EXPECT_EQ(security.cipher_suites, "0\u20134 advertised");
  EXPECT_EQ(security.snmp_community, "public");

  // Words, negative numbers and 4294967296, one more than 32 unsigned bits can hold, all read as
  // 0.
  for (const auto* vlan : {"Disabled", "-1", "4294967296", ""}) {
    EXPECT_EQ(parse_lan_print(fmt::format("802.1q VLAN ID : {}\n", vlan)).vlan, 0u) << vlan;
  }
  EXPECT_EQ(parse_lan_print("IP Address Source : BIOS Assigned Address\n").ip_source, "Static");
  // Names are matched by case: PASSWORD is recognised, but the lower-case md5 is not, which leaves
  // "none".
  EXPECT_EQ(parse_lan_security("Auth Type Enable : NONE PASSWORD\n").auth_type, "password");
  EXPECT_EQ(parse_lan_security("Auth Type Enable : NONE md5\n").auth_type, "none");

  // An unbroken run is shortened to its ends, and two members are enough. "3,17" has a gap and
  // "1,1" a repeat, so both stay as given, and the unreadable x is dropped before the run is
  // judged.
  const std::vector<std::pair<std::string_view, std::string_view>> lists = {
      {"3,17", "3,17"}, {"3", "3"}, {"1, x, 2", "1\u20132 advertised"}, {"1,1", "1,1"}, {"", ""}};
  for (const auto& [given, compacted] : lists) EXPECT_EQ(compact_cipher_list(given), compacted);
}

TEST(ParseUsersAndSol, ReadTheAccountsAndTheSerialConsole) {
  const auto table =
      parse_users("Maximum IDs         : 16\nEnabled User Count  : 2\nFixed Name Count    : 2\n",
                  "ID  Name             Callin  Link Auth  IPMI Msg   Channel Priv Limit\n"
                  "1                    true    false      false      NO ACCESS\n"
                  "2   root             false   true       true       ADMINISTRATOR\n"
                  "+4  ops              false   true       true       OPERATOR\n"
                  "5   true             false   true       true       USER\n"
                  "6   guest            false   true       true       No Access\n"
                  "3\n");
  EXPECT_EQ(table.max_users, 16u);
  EXPECT_EQ(table.enabled_users, 2u);
  ASSERT_EQ(table.users.size(), 2u);
  EXPECT_EQ(table.users[0], (BmcUser{2, "root", "ADMINISTRATOR", true}));
  EXPECT_EQ(table.users[1].id, 4u);

  const auto sol = parse_sol_info(
      "Enabled                         : TRUE\n"
      "Force Encryption                : false\n"
      "Privilege Level                 : USER\n"
      "Volatile Bit Rate (kbps)        : 9.6\n"
      "Non-Volatile Bit Rate (kbps)    : 115.2\n"
      "Payload Port                    : 1623\n"
      "bit rate                        : 1\n");
  EXPECT_EQ(sol, (Sol{true, "115.2 kbps", 1623, "USER", false}));
  // An empty listing yields these start values, port 623 among them.
  EXPECT_EQ(parse_sol_info(""), (Sol{false, "115.2 kbps", 623, "ADMINISTRATOR", false}));
  // An unreadable port puts back the default of 623 and does not keep the 1623 read before it.
  EXPECT_EQ(parse_sol_info("Payload Port : 1623\nPayload Port : n/a\n").payload_port, 623u);
  EXPECT_EQ(parse_sol_info("Volatile Bit Rate (kbps) : 9600\n").bitrate, "9600 kbps");
}

TEST(DerivePosture, JudgesTheBmcInAFixedOrder) {
  EXPECT_TRUE(derive_posture(Bmc{}).empty());
  // The community is matched without regard to case, but the privilege by its exact spelling, so
  // ops is not counted and the warning speaks of 2 accounts.
  const Bmc weak{.selftest = "Passed",
                 .users = {{2, "root", "ADMINISTRATOR", true},
                           {3, "ops", "administrator", true},
                           {4, "admin", "ADMINISTRATOR", true}},
                 .snmp_community = "PUBLIC",
                 .auth_type = "MD5",
                 .cipher_suites = "0\u201317 advertised"};
  std::vector<std::string> seen;
  for (const auto& f : derive_posture(weak)) seen.push_back(f.severity + " " + f.title);
  // ElementsAre also checks the order, which runs from err down to ok.
  EXPECT_THAT(seen, ElementsAre("err Cipher suite 0 advertised (no auth, no encryption)",
                                "warn SNMP community is \u2018public\u2019",
                                "warn 2 ADMINISTRATOR accounts (root, admin)",
                                "info Auth type is MD5", "ok BMC self-test passed"));
  EXPECT_EQ(derive_posture(weak).back().detail,
            "mc selftest reports no faults. SOL encryption is off.");
  EXPECT_EQ(derive_posture(weak).front().detail,
            "RMCP+ 0\u201317 advertised ; suite 0 lets a client authenticate with neither "
            "integrity nor confidentiality.");
  // "publicity" merely begins with "public", and a single administrator is no cause for a warning.
  const Bmc fine{.users = {{2, "root", "ADMINISTRATOR", true}},
                 .snmp_community = "publicity",
                 .auth_type = "md5",
                 .cipher_suites = "1,0"};
  EXPECT_TRUE(derive_posture(fine).empty());
}

}  // namespace
}  // namespace corvel::cn_platform
