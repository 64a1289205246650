/*
 * Reads the chassis status, the DCMI power figures and the Dell listings of power statistics,
 * power history and MAC addresses. The "label: value" listings go through a shared line walker,
 * while the history and MAC tables are taken apart by words. Wattages that may carry a unit or a
 * fraction pass through lead_num and then saturated_u32, so an odd figure is clamped instead of
 * overflowing. A missing line leaves a default, a zero or an absent optional, but the history is
 * returned complete or not at all.
 */
#include "corveld-cn-platform/vesprix/ipmi/parse_power.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "corvel-base/text.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"

namespace corvel::cn_platform {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

/// The label and the trimmed value of every "label: value" line.
template <class Apply>
void each_labelled(std::string_view text, Apply apply) {
  for (const auto line : lines(text)) {
    if (const auto halves = split_once(line, ":")) apply(trim(halves->first), trim(halves->second));
  }
}

// "220 Watts" gives 220 and a fraction is cut off, so "12.7 Watts" gives 12. Nothing is returned
// when the first word is no number.
std::optional<uint32_t> whole(std::string_view value) {
  const auto number = lead_num(value);
  if (!number) return std::nullopt;
  return saturated_u32(*number);
}

/// The numbers of a history row, unit words passed over.
std::vector<uint32_t> row_numbers(std::string_view line) {
  std::vector<uint32_t> numbers;
  for (const auto word : split_whitespace(line)) {
    if (const auto number = read_u32(word)) numbers.push_back(*number);
  }
  return numbers;
}

}  // namespace

uint32_t saturated_u32(double value) {
  // Written as a negation so that NaN, for which every comparison is false, also ends here and
  // never reaches the cast.
  if (!(value > 0)) return 0;
  // Converting a double beyond the range of the target type is undefined behaviour, so large
  // values must be caught before the cast.
  if (value >= 4'294'967'295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// Empty text still gives a full record: power on, intrusion closed and no faults. The boot
// override, option lists, identify LED and watchdog have no label below and keep these start
// values; parse_watchdog can update the watchdog afterwards.
Chassis parse_chassis_status(std::string_view text) {
  Chassis chassis{
      .power = "on",
      .restore_policy = "previous",
      .restore_options = {"always-off", "always-on", "previous"},
      .intrusion = "closed",
      .last_power_event = "AC power on",
      .boot_override = {.device = "none", .persistence = "next", .mode = "UEFI"},
      .boot_options = {"none", "PXE", "disk", "BIOS setup", "removable"},
      .watchdog = {.present = true,
                   .action = "none",
                   .action_options = {"none", "reset", "power-cycle", "power-down"}},
  };
  const auto is_true = [](std::string_view value) {
    return equals_ignoring_ascii_case(value, "true");
  };
  each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "System Power") chassis.power = value == "on" ? "on" : "off";
    if (label == "Power Restore Policy") chassis.restore_policy = value;
    // An empty value is passed over so that the default text remains.
    if (label == "Last Power Event" && !value.empty()) chassis.last_power_event = value;
    if (label == "Chassis Intrusion") {
      // The whole word is compared, because a search for "active" would also match "inactive" and
      // report an open chassis.
      chassis.intrusion = equals_ignoring_ascii_case(value, "active") ? "open" : "closed";
    }
    if (label == "Power Overload") chassis.faults.power_overload = is_true(value);
    if (label == "Main Power Fault") chassis.faults.main_power_fault = is_true(value);
    if (label == "Cooling/Fan Fault") chassis.faults.cooling_fault = is_true(value);
    if (label == "Drive Fault") chassis.faults.drive_fault = is_true(value);
  });
  return chassis;
}

DcmiPower parse_dcmi_power(std::string_view text) {
  DcmiPower power;
  each_labelled(text, [&](std::string_view label, std::string_view value) {
    // Computed for every line before its label is known; text without a leading number becomes 0
    // and is dropped unless one of the four labels matches.
    const uint32_t watts = whole(value).value_or(0);
    if (label == "Instantaneous power reading") power.instantaneous = watts;
    if (label == "Minimum during sampling period") power.min = watts;
    if (label == "Maximum during sampling period") power.max = watts;
    if (label == "Average power reading over sample period") power.avg = watts;
  });
  return power;
}

PowerMonitor parse_delloem_powermonitor(std::string_view text) {
  PowerMonitor monitor;
  // Carried from line to line: the blocks reuse labels such as "Peak Reading", and the last
  // "Statistic" line tells which block a figure belongs to. An unknown statistic clears it, so its
  // figures are ignored.
  std::string_view section;
  each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "Statistic") {
      section = contains(value, "Cumulative")      ? "kwh"
                : contains(value, "Peak Power")    ? "pw"
                : contains(value, "Peak Amperage") ? "pa"
                                                   : "";
    } else if (label == "Reading" && section == "kwh") {
      monitor.cumulative_kwh = lead_num(value);
    } else if (label == "Start Time" && section == "kwh" && !monitor.cumulative_since) {
      monitor.cumulative_since = std::string(value);
    } else if (label == "Peak Reading" && section == "pw") {
      monitor.peak_w = whole(value);
    } else if (label == "Peak Reading" && section == "pa") {
      // Amperes keep their fraction, unlike the peak watts above, which are cut to whole numbers.
      monitor.peak_a = lead_num(value);
    }
  });
  return monitor;
}

std::optional<PowerHistory> parse_delloem_history(std::string_view text) {
  enum Row { Average, Maximum, Minimum };
  std::array<std::array<uint32_t, 4>, 3> rows{};
  int accepted = 0;
  for (const auto line : lines(text)) {
    Row row;
    if (line.starts_with("Average Power")) {
      row = Average;
    } else if (line.starts_with("Max Power")) {
      row = Maximum;
    } else if (line.starts_with("Min Power")) {
      row = Minimum;
    } else {
      continue;
    }
    const auto numbers = row_numbers(line);
    // Unit words do not count as numbers, so "Average Power 140 W 145 W 150 W 148 W" gives the
    // four needed. A row with fewer is not accepted, and numbers after the fourth are ignored.
    if (numbers.size() < 4) continue;
    std::copy_n(numbers.begin(), 4, rows[row].begin());
    ++accepted;
  }
  // With fewer than three accepted rows the windows would show zeros as if they had been measured,
  // so the history is absent instead.
  if (accepted < 3) return std::nullopt;
  // Turns rows into windows: a row holds one statistic across minute, hour, day and week, while a
  // window takes the same column from each of the three rows.
  const auto window = [&](size_t column) {
    return PowerWindow{
        .avg = rows[Average][column], .max = rows[Maximum][column], .min = rows[Minimum][column]};
  };
  return PowerHistory{.minute = window(0), .hour = window(1), .day = window(2), .week = window(3)};
}

std::vector<NicMac> parse_delloem_mac(std::string_view text) {
  std::vector<NicMac> ports;
  for (const auto line : lines(text)) {
    const auto words = split_whitespace(line);
    if (contains(line, "MAC Address")) {
      // Six pairs of hex digits with five separators make 17 characters, which tells the address
      // from a label word that merely ends in a colon.
      const auto address = std::ranges::find_if(
          words, [](std::string_view word) { return word.size() == 17 && contains(word, ":"); });
      if (address != words.end()) {
        ports.push_back(
            {.port = "iDRAC", .mac = std::string(*address), .enabled = true, .bmc = true});
        continue;
      }
    }
    // Heading lines drop out here or at the number check. A row such as "1 00:00:5e:00:53:01
    // Enabled" becomes "NIC 1".
    if (words.size() < 2 || !contains(words[1], ":")) continue;
    const auto number = read_u32(words[0]);
    if (!number) continue;
    ports.push_back(
        {.port = fmt::format("NIC {}", *number),
         .mac = std::string(words[1]),
         .enabled = words.size() == 2 || equals_ignoring_ascii_case(words[2], "enabled"),
         .bmc = false});
  }
  return ports;
}

}  // namespace corvel::cn_platform
