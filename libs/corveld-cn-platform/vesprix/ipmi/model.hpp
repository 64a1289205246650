// The hardware report: what the node's baseboard management controller says about the server,
// its sensors, power, chassis, BMC settings with their security posture, field-replaceable units
// and newest event log entries.
//
// Every record is plain data whose empty value has empty texts and lists, zeros, false flags and
// absent optionals. Written as JSON, keys are camelCase and every optional is null when absent,
// except `nics` of the report and `history` of its power, which are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::cn_platform {

struct Identity {
  std::string model;
  std::string form_factor;  ///< "rack"
  std::optional<std::string> service_tag;
  std::string board_serial;
  std::string board_part;
  std::string mfg;
  std::string product_id;
  std::string bios;
  std::string bmc_name;  ///< "BMC", "iDRAC8" or "iDRAC9"
  std::string bmc_firmware;
  std::optional<std::string> bmc_aux_fw;
  std::string ipmi_version;
  uint32_t sdr_records = 0;
  std::optional<std::string> idrac_url;
  std::string access;
  CORVEL_DESCRIBED;
};

/// The six thresholds of an analog sensor; absent where the sensor has none.
struct Thresholds {
  std::optional<double> lnr;  ///< lower non-recoverable
  std::optional<double> lcr;  ///< lower critical
  std::optional<double> lnc;  ///< lower non-critical
  std::optional<double> unc;  ///< upper non-critical
  std::optional<double> ucr;  ///< upper critical
  std::optional<double> unr;  ///< upper non-recoverable
  CORVEL_DESCRIBED;
};

struct ThresholdSensor {
  std::string name;
  std::string role;  ///< "power", "psu1v", "psu1a", ...
  std::string kind;
  std::string entity;
  double value = 0;
  std::string unit;
  std::string status;
  Thresholds th;
  std::vector<double> trend;
  CORVEL_DESCRIBED;
};

struct DiscreteSensor {
  std::string group;
  std::string name;
  std::string state;
  std::string detail;
  CORVEL_DESCRIBED;
};

struct Psu {
  uint32_t id = 0;
  std::string label;
  std::string model;
  uint32_t rated = 0;
  double volts = 0;
  double amps = 0;
  uint32_t watts = 0;
  std::string status;
  CORVEL_DESCRIBED;
};

struct PowerWindow {
  uint32_t avg = 0;
  uint32_t max = 0;
  uint32_t min = 0;
  CORVEL_DESCRIBED;
};

struct PowerHistory {
  PowerWindow minute;
  PowerWindow hour;
  PowerWindow day;
  PowerWindow week;
  CORVEL_DESCRIBED;
};

struct PowerCap {
  bool supported = false;
  bool enabled = false;
  std::optional<uint32_t> limit_w;
  std::string note;
  CORVEL_DESCRIBED;
};

struct Power {
  uint32_t instantaneous = 0;  ///< watts, as are the three below
  uint32_t min = 0;
  uint32_t max = 0;
  uint32_t avg = 0;
  std::string period;
  std::optional<double> cumulative_kwh;
  std::optional<std::string> cumulative_since;
  std::optional<uint32_t> peak_w;
  std::optional<std::string> peak_wat;
  std::optional<double> peak_a;
  std::optional<std::string> peak_aat;
  std::vector<Psu> psus;
  std::optional<PowerHistory> history;  ///< left out when absent
  PowerCap cap;
  CORVEL_DESCRIBED;
};

struct ChassisFaults {
  bool power_overload = false;
  bool main_power_fault = false;
  bool cooling_fault = false;
  bool drive_fault = false;
  CORVEL_DESCRIBED;
};

struct BootOverride {
  std::string device;
  std::string persistence;
  std::string mode;
  CORVEL_DESCRIBED;
};

struct Watchdog {
  bool present = false;
  bool running = false;
  std::string action;
  std::vector<std::string> action_options;
  std::optional<uint32_t> countdown;
  CORVEL_DESCRIBED;
};

struct Chassis {
  std::string power;
  std::string restore_policy;
  std::vector<std::string> restore_options;
  std::string intrusion;
  std::string last_power_event;
  ChassisFaults faults;
  BootOverride boot_override;
  std::vector<std::string> boot_options;
  bool identify_led = false;
  Watchdog watchdog;
  CORVEL_DESCRIBED;
};

struct BmcNet {
  std::string ip_source;
  std::string ip;
  std::string mask;
  std::string mac;
  std::string gateway;
  uint32_t vlan = 0;  ///< 0 without a VLAN
  std::string nic_mode;
  CORVEL_DESCRIBED;
};

struct BmcUser {
  uint32_t id = 0;
  std::string name;
  std::string priv;
  bool enabled = false;
  CORVEL_DESCRIBED;
};

/// Serial over LAN.
struct Sol {
  bool enabled = false;
  std::string bitrate;
  uint32_t payload_port = 0;
  std::string priv;
  bool encryption = false;
  CORVEL_DESCRIBED;
};

struct PostureFinding {
  std::string severity;  ///< "err", "warn", "info" or "ok"
  std::string title;
  std::string detail;
  std::optional<std::string> fix;
  CORVEL_DESCRIBED;
};

struct Bmc {
  BmcNet net;
  std::string selftest;
  std::vector<BmcUser> users;
  uint32_t max_users = 0;
  uint32_t enabled_users = 0;
  Sol sol;
  /// Travels in the report as the BMC has it; never logged.
  std::string snmp_community;
  std::string auth_type;
  std::string cipher_suites;
  std::vector<PostureFinding> posture;
  CORVEL_DESCRIBED;
};

struct FruDevice {
  uint32_t id = 0;
  std::string device;
  std::string kind;  ///< "mainboard" and "psu" are looked for
  std::string model;
  std::string serial;
  std::string part;
  std::string mfg;
  std::string date;
  bool present = false;
  CORVEL_DESCRIBED;
};

struct NicMac {
  std::string port;
  std::string mac;
  bool enabled = false;
  bool bmc = false;
  CORVEL_DESCRIBED;
};

struct SelEvent {
  uint32_t id = 0;
  std::string ts;
  std::string source;
  std::string desc;
  std::string dir;
  std::string sev;
  std::optional<std::string> reading;
  std::optional<std::string> threshold;
  CORVEL_DESCRIBED;
};

struct HardwareReport {
  std::string vendor;  ///< "dell" or "generic"
  Identity identity;
  std::vector<ThresholdSensor> sensors;
  std::vector<DiscreteSensor> discrete;
  Power power;
  Chassis chassis;
  Bmc bmc;
  std::vector<FruDevice> fru;
  std::optional<std::vector<NicMac>> nics;  ///< left out when absent
  uint32_t sel_total = 0;
  uint32_t sel_pct_used = 0;
  uint32_t sel_cap = 0;
  std::vector<SelEvent> sel;  ///< the newest first
  CORVEL_DESCRIBED;
};

}  // namespace corvel::cn_platform
