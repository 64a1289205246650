/*
 * Turns sensor listings, whose columns are divided by "|", into threshold and discrete sensors.
 * Both list readers cut a line with `columns_of`, check that it has the columns they index, and
 * then let small tables and name rules choose kind, role, group and state. A line that fails a
 * check is dropped without a trace, so the result can be shorter than the listing. Nothing is kept
 * between calls.
 */
#include "corveld-cn-platform/vesprix/ipmi/parse_sensors.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"

namespace corvel::cn_platform {
namespace {

// `column` is matched against the listing's unit column; `kind` and `unit` are what the sensor
// carries instead.
struct Unit {
  std::string_view column, kind, unit;
};
constexpr Unit UNITS[] = {{"degrees C", "temp", "\u00B0C"},
                          {"RPM", "fan", "RPM"},
                          {"Volts", "voltage", "V"},
                          {"Amps", "current", "A"},
                          {"Watts", "power", "W"}};

// Whole names with a fixed role; `role_of` derives a role for other names.
constexpr std::pair<std::string_view, std::string_view> ROLES[] = {
    {"CPU1 Temp", "cpu1"},       {"CPU2 Temp", "cpu2"},        {"Inlet Temp", "inlet"},
    {"Exhaust Temp", "exhaust"}, {"Pwr Consumption", "power"}, {"Voltage 1", "psu1v"},
    {"Voltage 2", "psu2v"},      {"Current 1", "psu1a"},       {"Current 2", "psu2a"}};

/// The columns of a line split at "|", each trimmed.
std::vector<std::string_view> columns_of(std::string_view line) {
  auto columns = split(line, "|");
  for (auto& column : columns) column = trim(column);
  return columns;
}

/// A number, unless empty or "na".
std::optional<double> figure(std::string_view text) {
  if (text.empty() || equals_ignoring_ascii_case(text, "na")) return std::nullopt;
  const auto number = parse_double(text);
  // Other text that is no number also gives nothing, so a threshold column can simply be absent.
  if (!number) return std::nullopt;
  return *number;
}

std::string role_of(std::string_view name) {
  for (const auto& [known, role] : ROLES) {
    if (name == known) return std::string(role);
  }
  // Without a fixed role the name is lowercased. Fans lose their spaces ("Fan 1" gives "fan1"),
  // others get hyphens ("Board Temp" gives "board-temp").
  std::string role = ascii_lower(name);
  if (name.starts_with("Fan")) {
    std::erase(role, ' ');
    return role;
  }
  return replace_all(role, " ", "-");
}

std::string sensor_status(std::string_view column) {
  const auto status = ascii_lower(column);
  // An unknown status counts as "ok" here, whereas `discrete_state` makes it "idle".
  return status == "ok" || status == "nc" || status == "cr" || status == "nr" ? status : "ok";
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

bool begins_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](auto prefix) { return name.starts_with(prefix); });
}

std::optional<std::string_view> group_of(std::string_view name) {
  const auto contains = [&](std::string_view part) {
    return name.find(part) != std::string_view::npos;
  };
  // The order of the tests matters, as the first match wins: "CPU1 Presence" and "PCIe Slot 1"
  // must reach "Presence" before the "CPU" and "PCI" prefixes below would claim them. Matching is
  // case-sensitive.
  if (name.ends_with("Redundancy")) return "Redundancy";
  if (begins_with_any(name, {"ECC", "Mem"}) || contains("DIMM")) return "Memory \u00B7 RAS";
  if (name.ends_with(" PG") || contains("PG Fail")) return "Power rails";
  if (is_one_of(name, {"Dedicated NIC", "Intrusion", "vFlash"}) || name.ends_with(" Presence") ||
      name.ends_with("Cable Pres") || begins_with_any(name, {"PCIe Slot", "Riser ", "Cable SAS"})) {
    return "Presence";
  }
  if (begins_with_any(name, {"CPU", "QPI", "MRC", "PCI", "Link", "Interconnect", "Chipset"})) {
    return "CPU \u00B7 IO";
  }
  if (name.ends_with("Battery")) return "Batteries";
  return std::nullopt;
}

std::string discrete_state(std::string_view column) {
  const auto status = ascii_lower(column);
  if (status == "ok") return "ok";
  if (status == "nc") return "warn";
  if (status == "cr" || status == "nr") return "err";
  return "idle";
}

std::string discrete_detail(std::string_view column) {
  // Known wordings are replaced by short ones; other text passes through unchanged.
  if (column.empty()) return "ok";
  if (column == "Disabled" || column == "No Reading") return "\u2014";
  if (column == "State Asserted") return "asserted";
  if (column == "State Deasserted") return "power good";
  return std::string(column);
}

}  // namespace

std::vector<ThresholdSensor> parse_sensor_list(std::string_view text) {
  std::vector<ThresholdSensor> sensors;
  uint32_t processors = 0;
  for (const auto line : lines(text)) {
    const auto columns = columns_of(line);
    // Columns 0 to 9 are read below: name, reading, unit, status and six thresholds, from lowest
    // to highest.
    if (columns.size() < 10) continue;
    const auto unit = std::ranges::find(UNITS, columns[2], &Unit::column);
    // Units outside the table, such as "discrete", mark lines that are not threshold sensors.
    if (unit == std::end(UNITS)) continue;
    const auto reading = figure(columns[1]);
    if (!reading) continue;

    ThresholdSensor sensor{.kind = std::string(unit->kind),
                           .value = *reading,
                           .unit = std::string(unit->unit),
                           .status = sensor_status(columns[3]),
                           .th = {.lnr = figure(columns[4]),
                                  .lcr = figure(columns[5]),
                                  .lnc = figure(columns[6]),
                                  .unc = figure(columns[7]),
                                  .ucr = figure(columns[8]),
                                  .unr = figure(columns[9])},
                           .trend = {*reading}};
    // Processor lines share one name, so they are told apart by order: the first one kept becomes
    // "CPU1 Temp" with role "cpu1", the second "CPU2 Temp" with "cpu2".
    if (columns[0] == "Temp") {
      ++processors;
      sensor.name = fmt::format("CPU{} Temp", processors);
      sensor.role = fmt::format("cpu{}", processors);
    } else if (!columns[0].empty()) {
      sensor.name = std::string(columns[0]);
      sensor.role = role_of(columns[0]);
    }
    sensors.push_back(std::move(sensor));
  }
  return sensors;
}

std::vector<DiscreteSensor> parse_sdr_compact(std::string_view text) {
  std::vector<DiscreteSensor> sensors;
  std::map<std::string, uint32_t, std::less<>> seen;
  for (const auto line : lines(text)) {
    const auto columns = columns_of(line);
    if (columns.size() < 5) continue;
    const auto group = group_of(columns[0]);
    if (!group) continue;
    // The first sensor of a name keeps it bare and later ones add the entity column: a second
    // "Presence" at entity 7.1 becomes "Presence (7.1)". Only names that belong to a group are
    // counted.
    const uint32_t count = ++seen[std::string(columns[0])];
    sensors.push_back({
        .group = std::string(*group),
        .name =
            count == 1 ? std::string(columns[0]) : fmt::format("{} ({})", columns[0], columns[3]),
        .state = discrete_state(columns[2]),
        .detail = discrete_detail(columns[4]),
    });
  }
  return sensors;
}

uint32_t parse_sdr_record_count(std::string_view text) {
  for (const auto line : lines(text)) {
    const auto halves = split_once(line, ":");
    if (!halves || trim(halves->first) != "Record Count") continue;
    // The first matching line decides, even when its number cannot be read.
    return read_u32(trim(halves->second)).value_or(0);
  }
  return 0;
}

}  // namespace corvel::cn_platform
