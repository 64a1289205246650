/*
 * Converts the field-replaceable unit listing and the system event log into records. The unit
 * reader is a small state machine: a description line closes the device in progress and opens the
 * next, and the lines between fill it. The event reader needs no such state, since each row stands
 * alone and is cut into columns, converted and graded for severity. Numbers go through read_u32 of
 * the BMC readers, except that event record numbers are tried as hexadecimal first.
 */
#include "corveld-cn-platform/vesprix/ipmi/parse_inventory.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/time.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"

namespace corvel::cn_platform {
namespace {

// The position gives the month number, so the order matters: "Jan" is at index 0 and becomes month
// 1.
constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first match wins, so the order ranks the kinds. "Builtin" is matched in exactly this
// spelling, the other marks in any case: "PWR Supply" gives "psu" and "BP1" gives "backplane".
std::string fru_kind(std::string_view name) {
  if (name.starts_with("Builtin")) return "mainboard";
  const auto upper = ascii_upper(name);
  const auto has = [&](std::string_view part) { return contains(upper, part); };
  if (upper.starts_with("PS") || has("PWR")) return "psu";
  if (has("NDC") || has("NIC")) return "nic";
  if (has("PERC") || has("RAID") || has("HBA")) return "raid";
  if (upper.starts_with("BP") || has("BACKPLANE")) return "backplane";
  return "other";
}

// "Builtin FRU Device (ID 0)" is cut at "(ID": the front part becomes the name, and " 0)" loses
// its blanks and bracket to give 0. Without "(ID" the whole text is the name and the ID is 0. The
// device counts as present until a later line says otherwise.
FruDevice opened(std::string_view description) {
  std::string_view name = description;
  uint32_t id = 0;
  if (const auto at = description.find("(ID"); at != std::string_view::npos) {
    name = trim(description.substr(0, at));
    id = read_u32(trim(trim_end(trim(description.substr(at + 3)), ')'))).value_or(0);
  }
  return {.id = id,
          .device = name.starts_with("Builtin") ? "Mainboard" : std::string(name),
          .kind = fru_kind(name),
          .present = true};
}

/// "Mon Jan  1 00:00:00 1996" as 1996-01-01; anything else as written.
std::string manufacturing_date(std::string_view value) {
  // Splitting on runs of blanks makes the padded day harmless: the example has five words, with
  // the month second, the day third and the year fifth.
  const auto words = split_whitespace(value);
  if (words.size() < 5) return std::string(value);
  const auto month = std::ranges::find(MONTHS, words[1]);
  const auto day = read_u32(words[2]);
  const auto year = read_u32(words[4]);
  if (month == MONTHS.end() || !day || !year) return std::string(value);
  return fmt::format("{:04}-{:02}-{:02}", *year, month - MONTHS.begin() + 1, *day);
}

// The first value that is not empty wins, so between a board line and a product line for the same
// field the one printed earlier counts.
void set_once(std::string& field, std::string_view value) {
  if (field.empty()) field = value;
}

std::optional<uint32_t> record_number(std::string_view column) {
  std::string_view digits = column;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Digits alone are read as hexadecimal too, so "10" is record 16 and "1a" is 26. The limit of 8
  // digits keeps the value within 32 bits; a longer column is left to read_u32.
  if (!digits.empty() && digits.size() <= 8 && all_bytes(digits, is_hex_digit)) {
    uint32_t value = 0;
    for (const char c : digits) value = value * 16 + static_cast<uint32_t>(hex_value(c));
    return value;
  }
  return read_u32(column);
}

/// "10/02/2020" and "16:31:55" as 2020-10-02T16:31:55+00:00; as written when they do not read.
std::string event_time(std::string_view date, std::string_view time) {
  const auto written = fmt::format("{} {}", date, time);
  const auto d = split(date, "/");
  const auto t = split(time, ":");
  // A row without a real clock time, such as one dated "Pre-Init", ends here and keeps its two
  // columns joined by a blank.
  if (d.size() != 3 || t.size() != 3) return written;
  const auto month = read_u32(d[0]), day = read_u32(d[1]);
  const auto year = parse_int<int32_t>(d[2]);
  const auto hour = read_u32(t[0]), minute = read_u32(t[1]), second = read_u32(t[2]);
  if (!month || !day || !year || !hour || !minute || !second) return written;
  if (*month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59) {
    return written;
  }
  const Date civil{.year = *year, .month = static_cast<int>(*month), .day = static_cast<int>(*day)};
  if (!civil.is_valid()) return written;
  return Time::from_civil(civil, static_cast<int>(*hour), static_cast<int>(*minute),
                          static_cast<int>(*second))
      .to_rfc3339();
}

// For "Reading 48 > Threshold 45" and the word "Threshold" the rest is "45", and the unit is added
// as given, including its leading blank. When no digit or dot follows the word directly, the
// result is absent.
std::optional<std::string> figure_after(std::string_view text, std::string_view word,
                                        std::string_view unit) {
  const auto at = text.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  const auto rest = trim(text.substr(at + word.size()));
  const auto end = std::ranges::find_if(rest, [](char c) { return !is_digit(c) && c != '.'; });
  const auto digits = rest.substr(0, end - rest.begin());
  if (digits.empty()) return std::nullopt;
  return std::string(digits) + std::string(unit);
}

}  // namespace

std::vector<FruDevice> parse_fru(std::string_view text) {
  std::vector<FruDevice> devices;
  std::optional<FruDevice> open;
  const auto close = [&] {
    // A device is stored only when the next description or the end of the text closes it.
    if (open && !open->device.empty()) devices.push_back(std::move(*open));
    open.reset();
  };
  for (const auto line : lines(text)) {
    // The device stays in the list with its flag cleared. Such a line before the first description
    // has no device to mark and is ignored.
    if (contains(line, "not present")) {
      if (open) open->present = false;
      continue;
    }
    const auto halves = split_once(line, ":");
    if (!halves) continue;
    const auto key = trim(halves->first);
    const auto value = trim(halves->second);
    if (key == "FRU Device Description") {
      close();
      open = opened(value);
      continue;
    }
    if (!open) continue;
    if (key == "Board Mfg" || key == "Product Manufacturer") set_once(open->mfg, value);
    if (key == "Board Product" || key == "Product Name") set_once(open->model, value);
    if (key == "Board Serial" || key == "Product Serial") set_once(open->serial, value);
    if (key == "Board Part Number") open->part = value;
    if (key == "Board Mfg Date") open->date = manufacturing_date(value);
  }
  // No description line follows the last device, so without this call it would be lost.
  close();
  return devices;
}

// Empty text gives 0 entries and the smallest capacity, 1024. The capacity is worked out from the
// entry count, not read from the listing.
SelInfo parse_sel_info(std::string_view text) {
  SelInfo info;
  for (const auto line : lines(text)) {
    const auto halves = split_once(line, ":");
    if (!halves) continue;
    const auto key = trim(halves->first);
    const auto value = trim(halves->second);
    if (key == "Entries") info.total = read_u32(value).value_or(0);
    if (key == "Percent Used") info.pct_used = read_u32(trim(trim_end(value, '%'))).value_or(0);
  }
  info.cap = info.total <= 1024 ? 1024 : info.total / 1024 * 1024 + 1024;
  return info;
}

std::vector<SelEvent> parse_sel_elist(std::string_view text) {
  std::vector<SelEvent> events;
  for (const auto line : lines(text)) {
    auto columns = split(line, "|");
    // The six required columns are record number, date, time, source, description and direction; a
    // seventh with the reading is optional.
    if (columns.size() < 6) continue;
    for (auto& column : columns) column = trim(column);
    const auto id = record_number(columns[0]);
    if (!id) continue;
    SelEvent event{
        .id = *id,
        .ts = event_time(columns[1], columns[2]),
        .source = std::string(columns[3]),
        .desc = std::string(columns[4]),
        .dir = equals_ignoring_ascii_case(columns[5], "asserted") ? "asserted" : "deasserted"};
    // An event that has cleared is "ok" whatever its description says. The words below grade
    // asserted events only, so "Failure detected" gives "err" when asserted and "ok" when
    // deasserted.
    if (event.dir == "deasserted") {
      event.sev = "ok";
    } else {
      const auto lower = ascii_lower(event.desc);
      const bool grave = contains(lower, "uncorrectable") || contains(lower, "critical") ||
                         contains(lower, "failure") || contains(lower, "fatal");
      event.sev = grave ? "err" : "warn";
    }
    if (columns.size() > 6) std::tie(event.reading, event.threshold) = split_reading(columns[6]);
    events.push_back(std::move(event));
  }
  return events;
}

std::pair<std::optional<std::string>, std::optional<std::string>> split_reading(
    std::string_view text) {
  // Without a threshold both parts are absent, even if the text mentions a reading.
  if (!contains(text, "Threshold")) return {};
  // The unit is printed once, after the second figure, but belongs to both: "Reading 48 >
  // Threshold 45 degrees C" gives "48 °C" and "45 °C". Figures in other units carry none.
  const std::string_view unit = contains(text, "degrees C") ? " \u00B0C" : "";
  return {figure_after(text, "Reading", unit), figure_after(text, "Threshold", unit)};
}

}  // namespace corvel::cn_platform
