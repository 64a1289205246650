/*
 * Runs ipmitool subcommands one after another, hands their output to the parsers and assembles one
 * hardware report. collect answers from the cached report while it is young enough and otherwise
 * calls collect_fresh, which starts its children through run. The order matters: the power
 * supplies, the BMC posture and the identity are derived from parts filled in earlier. A failed
 * subcommand shows up as an absent output, and after the first, "mc info", none of them ends the
 * collection.
 */
#include "corveld-cn-platform/vesprix/ipmi/ipmi_tool.hpp"

#include <algorithm>

#include "corvel-base/log.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/vesprix/ipmi/builders.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_inventory.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_power.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_sensors.hpp"

namespace corvel::cn_platform {
namespace {

constexpr Logger LOG{"corveld_cn_platform::vesprix::ipmi"};

}  // namespace

std::optional<std::string> IpmiTool::run(const std::vector<std::string>& args,
                                         Duration limit) const {
  // When the collection's time is used up the limit arrives as zero or less, and the rest of the
  // series ends here without starting a child.
  if (limit <= Duration::zero()) return std::nullopt;
  std::vector<std::string> argv{path_.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto ran = run_tool({.argv = std::move(argv), .timeout = limit});
  if (!ran) return std::nullopt;
  if (ran->timed_out) {
    LOG.debug("ipmitool subcommand failed args=\"{}\" status=\"cut off after {}s\"",
              join(args, " "), whole_seconds(limit));
    return std::nullopt;
  }
  if (!ran->status.success()) {
    LOG.debug("ipmitool subcommand failed args=\"{}\" status=\"{}\"", join(args, " "),
              ran->status.to_string());
    return std::nullopt;
  }
  return from_utf8_lossy(ran->out);
}

std::optional<HardwareReport> IpmiTool::collect() const {
  {
    // The lock covers the look-up and the store but not the collection between them, so a slow BMC
    // does not block other callers on it. Callers that find no usable entry at the same time each
    // run a series, and the last to finish sets the entry.
    const std::lock_guard held(cache_lock_);
    if (cache_ && whole_seconds(clock_->monotonic() - cache_->at) < whole_seconds(CACHE_LIFETIME)) {
      return cache_->report;
    }
  }
  auto report = collect_fresh();
  if (!report) return std::nullopt;
  const std::lock_guard held(cache_lock_);
  // The age counts from the end of the collection. A failed one returns before this and is not
  // remembered, so the next call tries again.
  cache_ = CacheEntry{*report, clock_->monotonic()};
  return report;
}

std::optional<HardwareReport> IpmiTool::collect_fresh() const {
  const Duration start = clock_->monotonic();
  // Each subcommand gets its own limit, or what is left of the collection's, if that is less.
  const auto run = [&](std::vector<std::string> args) {
    // With the default limits, a subcommand started 45 seconds in gets the 15 that are left
    // instead of 30.
    const Duration left = limits_.collection - (clock_->monotonic() - start);
    return this->run(args, std::min(limits_.subcommand, left));
  };

  const auto mc = run({"mc", "info"});
  if (!mc) return std::nullopt;
  const McInfo controller = parse_mc_info(*mc);
  const bool dell = controller.is_dell;

  HardwareReport report{.vendor = dell ? "dell" : "generic"};
  if (auto out = run({"sensor", "list"})) report.sensors = parse_sensor_list(*out);
  if (auto out = run({"sdr", "elist", "compact"})) report.discrete = parse_sdr_compact(*out);
  if (auto out = run({"sel", "info"})) {
    const auto info = parse_sel_info(*out);
    report.sel_total = info.total;
    report.sel_pct_used = info.pct_used;
    report.sel_cap = info.cap;
  }
  if (auto out = run({"sel", "elist"})) {
    auto events = parse_sel_elist(*out);
    // Reversing before the cut keeps the events printed last: of 40, number 40 comes first and
    // number 16 ends the list.
    std::ranges::reverse(events);
    if (events.size() > SEL_ENTRIES_KEPT) events.resize(SEL_ENTRIES_KEPT);
    report.sel = std::move(events);
  }
  if (auto out = run({"chassis", "status"})) report.chassis = parse_chassis_status(*out);
  // This writes into the chassis record, so it must follow the assignment above, which would
  // overwrite it.
  if (auto out = run({"mc", "watchdog", "get"})) parse_watchdog(*out, report.chassis.watchdog);

  Bmc bmc;
  if (auto out = run({"lan", "print", "1"})) {
    bmc.net = parse_lan_print(*out);
    auto security = parse_lan_security(*out);
    bmc.snmp_community = std::move(security.snmp_community);
    bmc.auth_type = std::move(security.auth_type);
    bmc.cipher_suites = std::move(security.cipher_suites);
  }
  if (dell) {
    const auto mode = run({"delloem", "lan", "get"});
    // The view points into the text held by mode, which has to outlive it.
    const auto trimmed = mode ? trim(*mode) : std::string_view();
    bmc.net.nic_mode = trimmed.empty() ? "dedicated" : std::string(trimmed);
  } else {
    bmc.net.nic_mode = "shared (LOM)";
  }
  const auto summary = run({"user", "summary", "1"});
  const auto table = run({"user", "list", "1"});
  if (summary && table) {
    auto users = parse_users(*summary, *table);
    bmc.users = std::move(users.users);
    bmc.max_users = users.max_users;
    bmc.enabled_users = users.enabled_users;
  }
  if (auto out = run({"sol", "info", "1"})) bmc.sol = parse_sol_info(*out);
  const auto selftest = run({"mc", "selftest"});
  bmc.selftest = selftest ? parse_selftest(*selftest) : "unknown";
  // The posture is derived from the record as it stands, so whatever it judges must be filled in
  // before this call.
  bmc.posture = derive_posture(bmc);
  report.bmc = std::move(bmc);

  // Kept as text because build_identity searches it again for the service tag.
  const std::string fru_text = run({"fru", "print"}).value_or("");
  report.fru = parse_fru(fru_text);
  if (dell) {
    if (auto out = run({"delloem", "mac", "list"})) {
      if (auto nics = parse_delloem_mac(*out); !nics.empty()) report.nics = std::move(nics);
    }
  }

  Power power{
      .period = "since reset",
      .psus = build_psus(report.sensors, report.fru),
      .cap = {.supported = true,
              .enabled = false,
              .note = dell ? "DCMI cap not configured (iDRAC Enterprise license)"
                           : "DCMI power cap supported but not configured"},
  };
  if (auto out = run({"dcmi", "power", "reading"})) {
    const auto dcmi = parse_dcmi_power(*out);
    power.instantaneous = dcmi.instantaneous;
    power.min = dcmi.min;
    power.max = dcmi.max;
    power.avg = dcmi.avg;
  }
  // A zero counts as no reading, and the first sensor with the role "power" stands in for it.
  if (power.instantaneous == 0) {
    const auto meter = std::ranges::find(report.sensors, "power", &ThresholdSensor::role);
    if (meter != report.sensors.end()) power.instantaneous = saturated_u32(meter->value);
  }
  if (dell) {
    if (auto out = run({"delloem", "powermonitor"})) {
      auto monitor = parse_delloem_powermonitor(*out);
      power.cumulative_kwh = monitor.cumulative_kwh;
      power.cumulative_since = std::move(monitor.cumulative_since);
      power.peak_w = monitor.peak_w;
      power.peak_a = monitor.peak_a;
    }
    if (auto out = run({"delloem", "powermonitor", "powerconsumptionhistory"})) {
      power.history = parse_delloem_history(*out);
    }
  }
  report.power = std::move(power);

  std::string bios;
  if (auto out = run({"mc", "getsysinfo", "system_fw_version"})) {
    const auto trimmed = trim(*out);
    // Output that contains "Invalid" is not taken as a version, and the BIOS field stays empty.
    if (trimmed.find("Invalid") == std::string_view::npos) bios = trimmed;
  }
  const auto sdr = run({"sdr", "info"});
  // Needs the FRU devices and the BMC's address, so both must be in the report by now.
  report.identity = build_identity(controller, report.fru, report.bmc.net.ip, std::move(bios),
                                   sdr ? parse_sdr_record_count(*sdr) : 0, fru_text);
  return report;
}

}  // namespace corvel::cn_platform
