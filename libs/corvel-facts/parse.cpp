/*
 * Turns the text that the host's tools print into rows and small answers, without running anything
 * itself. The listings are read line by line and split into columns, and gather passes the rows on
 * to the merge. Disk rows are read strictly, because a misread size would end up in the snapshot,
 * and a failed pool listing is reported with its text. The other functions have no error to return
 * and give back what they find. The last function changes facts already merged, marking the disks
 * that other pools hold.
 */
#include "corvel-facts/parse.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-facts/error.hpp"

namespace corvel_facts {
namespace {

using corvel::lines;
using corvel::split_whitespace;
using corvel::trim;

constexpr double GIB = 1073741824.0;

// 0.5 GiB gives 536870912 bytes.
uint64_t saturated_bytes(double gib) {
  const double bytes = std::round(gib * GIB);
  // Written as a negated comparison because every comparison with NaN is false.
  if (!(bytes > 0)) return 0;  // negative, zero or NaN
  // The constant is 2^64. Casting a double of that size or more to uint64_t is undefined, so it is
  // caught first.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(bytes);
}

bool is_group(std::string_view base) {
  return base == "mirror" || base == "raidz" || base == "raidz1" || base == "raidz2" ||
         base == "raidz3";
}

std::string_view base_of(std::string_view name) {
  // "mirror-0" gives "mirror". A name without a hyphen comes back whole, as find then returns
  // npos.
  return name.substr(0, name.find('-'));
}

bool all_digits(std::string_view text) {
  return !text.empty() && corvel::all_bytes(text, corvel::is_digit);
}

}  // namespace

std::vector<DladmLink> parse_dladm_phys(std::string_view output) {
  std::vector<DladmLink> links;
  auto all = lines(output);
  for (size_t i = 1; i < all.size(); ++i) {
    const auto fields = split_whitespace(all[i]);
    if (fields.size() < 6) continue;
    links.push_back({.link = std::string(fields[0]),
                     .state = std::string(fields[2]),
                     .speed_mbps = corvel::parse_int<uint64_t>(fields[3]).value_or(0)});
  }
  return links;
}

std::vector<DladmAggr> parse_dladm_aggr(std::string_view output) {
  std::vector<DladmAggr> aggrs;
  for (auto line : lines(output)) {
    const auto fields = split_whitespace(line);
    if (fields.empty() || fields[0] == "LINK") continue;
    // A line that starts with a blank is a port of the aggregation above it; any other line starts
    // a new aggregation. The first whole character is tested, not the first byte, as a blank may
    // take several bytes. A port line before any aggregation is ignored.
    if (trim(line.substr(0, corvel::first_chars(line, 1).size())).empty()) {
      if (!aggrs.empty()) aggrs.back().ports.emplace_back(fields[0]);
    } else {
      aggrs.push_back({.name = std::string(fields[0])});
    }
  }
  return aggrs;
}

// The product name may contain blanks, so the last four columns are counted from the end. "SCSI
// c0t0d0 V Fast Disk 10.00 GiB no yes" has n = 9: the size is field 5, the unit field 6, and the
// product is the n - 7 = 2 fields from 3 on, "Fast Disk". With n = 7 the product is empty.
Result<std::vector<DiskRow>> parse_diskinfo(std::string_view output) {
  std::vector<DiskRow> rows;
  auto all = lines(output);
  for (size_t i = 1; i < all.size(); ++i) {
    const auto fields = split_whitespace(all[i]);
    const size_t n = fields.size();
    if (n < 7) continue;

    const auto size = corvel::parse_double(fields[n - 4]);
    if (!size) {
      // One unreadable size fails the whole listing, so that a disk is not silently dropped.
      return parse_error("diskinfo", fmt::format("bad size {} in {}", corvel::quote(fields[n - 4]),
                                                 corvel::quote(all[i])));
    }
    if (fields[n - 3] != "GiB") {
      return parse_error("diskinfo",
                         fmt::format("unexpected size unit {} in {}", corvel::quote(fields[n - 3]),
                                     corvel::quote(all[i])));
    }
    rows.push_back({
        .bus = std::string(fields[0]),
        .device = std::string(fields[1]),
        .vendor = std::string(fields[2]),
        .product = corvel::join(std::span(fields).subspan(3, n - 7), " "),
        .size_bytes = saturated_bytes(*size),
        .removable = fields[n - 2] == "yes",
        .ssd = fields[n - 1] == "yes",
    });
  }
  return rows;
}

std::vector<DiskSerialRow> parse_diskinfo_physical(std::string_view output) {
  std::vector<DiskSerialRow> rows;
  for (auto line : lines(output)) {
    // Splits at tabs and not at blanks, so an empty column keeps its place and the serial stays in
    // field 3.
    const auto fields = corvel::split(line, "\t");
    const auto device = trim(fields[0]);
    if (device.empty()) continue;
    DiskSerialRow row{.device = std::string(device)};
    if (fields.size() >= 4) {
      const auto serial = trim(fields[3]);
      // A blank or "-" serial stays unset, but the row is still returned.
      if (!serial.empty() && serial != "-") row.serial = std::string(serial);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> parse_zpool_list(std::string_view output) {
  std::vector<std::string> names;
  for (auto line : lines(output)) {
    if (auto name = trim(line); !name.empty()) names.emplace_back(name);
  }
  return names;
}

std::expected<std::vector<std::string>, std::string> pools_from_zpool_list(bool exit_success,
                                                                           std::string_view out,
                                                                           std::string_view err) {
  // A failed command that printed nothing but blanks counts as an empty list. Text on either
  // stream makes the failure an error, while after a successful exit the error stream is ignored.
  if (exit_success || (trim(out).empty() && trim(err).empty())) return parse_zpool_list(out);
  return std::unexpected(fmt::format("zpool list failed: {}{}", trim(out), trim(err)));
}

// Reads the layout by indentation, counted in bytes. After the NAME heading, a tab alone (indent
// 1) marks the pool, a tab and two blanks (3) a vdev, and anything deeper a device of the last
// vdev. So "mirror-0" at 3 opens a mirror, and "c0t0d0" at 5 joins it.
std::vector<Vdev> parse_zpool_status(std::string_view output) {
  std::vector<Vdev> vdevs;
  bool in_config = false, pool_seen = false, in_section = false;
  const auto add_device = [&](std::string_view name) {
    // A device with no vdev above it has nowhere to go and is dropped.
    if (!vdevs.empty()) vdevs.back().devices.emplace_back(name);
  };

  for (auto line : lines(output)) {
    const auto trimmed = corvel::trim_start(line);
    const size_t indent = line.size() - trimmed.size();
    if (trimmed.starts_with("NAME") && line.contains("STATE")) {
      in_config = true;
      continue;
    }
    if (!in_config || trimmed.empty()) continue;
    if (trimmed.starts_with("errors:")) break;

    const auto name = split_whitespace(trimmed)[0];
    if ((name == "logs" || name == "cache" || name == "spares") && indent <= 1) {
      // The first row at this depth is the pool itself, even if the pool is called "logs" or
      // "cache". Only later rows with these names open a section.
      if (pool_seen) {
        vdevs.push_back({.kind = name == "logs" ? "log" : name == "cache" ? "cache" : "spare"});
        in_section = true;
      } else {
        pool_seen = true;
      }
      continue;
    }
    if (indent <= 1) {
      pool_seen = true;
      continue;
    }

    const auto base = base_of(name);
    if (in_section) {
      // Inside a section depth no longer matters: group rows are skipped, and their disks join the
      // section's single vdev.
      if (!is_group(base)) add_device(name);
    } else if (indent <= 3 && pool_seen) {
      if (is_group(base) || base == "spare" || base == "cache" || base == "log") {
        vdevs.push_back({.kind = std::string(base)});
      } else {
        // A disk directly under the pool is a vdev of its own.
        vdevs.push_back({.kind = "disk", .devices = {std::string(name)}});
      }
    } else if (pool_seen) {
      add_device(name);
    }
  }
  return vdevs;
}

ServiceStates parse_svcs_states(std::string_view output) {
  ServiceStates states;
  for (auto line : lines(output)) {
    const auto fields = split_whitespace(line);
    if (fields.size() < 2) continue;
    // The columns arrive as state and then name, the order that observe_zones asks for, and are
    // stored by name. A repeated name keeps its last state.
    states.insert_or_assign(std::string(fields[1]), std::string(fields[0]));
  }
  return states;
}

std::vector<ZoneFact> zones_from_values(const corvel::record::Array& elements) {
  std::vector<ZoneFact> zones;
  for (const auto& element : elements) {
    const auto text = [&](std::string_view key) -> std::optional<std::string> {
      if (auto value = element[key].as_string()) return std::string(*value);
      return std::nullopt;
    };
    // A zone stays in the list even when some of these members are missing or are not strings.
    zones.push_back({.uuid = text("uuid"),
                     .alias = text("alias"),
                     .brand = text("brand"),
                     .state = text("state")});
  }
  return zones;
}

// Takes the target part out of a cNtTARGETdN name. "c0t5000c500a1b2c3d4d0" gives
// "5000C500A1B2C3D4", while "c1t0d0" gives nothing, as its target "0" has fewer than 16 digits.
std::optional<std::string> wwn_from_device(std::string_view device) {
  if (!device.starts_with('c')) return std::nullopt;
  const size_t t = device.find('t', 1);
  if (t == std::string_view::npos || !all_digits(device.substr(1, t - 1))) return std::nullopt;

  const auto rest = device.substr(t + 1);
  // Searches from the end, because "d" is also a hexadecimal digit and may occur within the
  // target.
  const size_t d = rest.rfind('d');
  if (d == std::string_view::npos || !all_digits(rest.substr(d + 1))) return std::nullopt;

  const auto target = rest.substr(0, d);
  if (target.size() < 16 || !corvel::all_bytes(target, corvel::is_hex_digit)) return std::nullopt;
  return corvel::ascii_upper(target);
}

// A pool may list a whole disk or one of its slices or partitions. "c0t0d0" holds "c0t0d0s0" and
// "c0t0d0p1", but not "c0t0d01", which is another disk.
bool disk_holds(std::string_view disk, std::string_view member) {
  if (member == disk) return true;
  auto rest = corvel::strip_prefix(member, disk);
  if (!rest || rest->empty() || ((*rest)[0] != 's' && (*rest)[0] != 'p')) return false;
  return all_digits(rest->substr(1));
}

bool is_bootable(std::string_view output) {
  const auto value = trim(output);
  // zpool prints "-" for a property that is not set.
  return !value.empty() && value != "-";
}

bool has_system_pool(const corvel::record::Value& sysinfo) {
  return sysinfo["Zpool"].is_string();
}

bool is_boot_media_label(std::string_view output) {
  return std::ranges::any_of(lines(output), [](std::string_view line) {
    auto label = corvel::strip_prefix(line, "Volume Label:");
    // The whole label has to match once trimmed; a longer label that merely contains the word does
    // not count.
    return label && trim(*label) == "VESPRIXBOOT";
  });
}

std::optional<std::string> installer_media_boot(const corvel::record::Value& sysinfo,
                                                const ServiceStates& states) {
  const auto not_online = [&](std::string_view fmri) {
    // A service missing from the listing is not taken as stopped. Both must be listed in a state
    // other than "online", or the failed zone listing stands as an error.
    auto found = states.find(fmri);
    return found != states.end() && found->second != "online";
  };
  if (sysinfo["Boot Parameters"]["headnode"].as_string() == "true" &&
      not_online("svc:/system/jarnvik/config:default") &&
      not_online("svc:/system/jarnvik/ostrik:default")) {
    return "this machine is booted from the installer media (headnode=true, with the setup still "
           "starting), where quarn cannot list zones: ostrik does not run until the setup "
           "finishes";
  }
  return std::nullopt;
}

// Flags are only ever set here, never cleared, so the marks made for the system pool survive and
// the order of the pools does not matter.
void mark_other_pools(Facts& facts, const std::vector<OtherPool>& pools) {
  for (const auto& pool : pools) {
    for (auto& disk : facts.disks) {
      const bool held = std::ranges::any_of(pool.vdevs, [&](const Vdev& vdev) {
        return std::ranges::any_of(vdev.devices, [&](const std::string& device) {
          return disk_holds(disk.device, device);
        });
      });
      if (!held) continue;
      disk.pool_member = true;
      // Disks of a bootable pool count as boot media even without an installer label.
      if (pool.bootable) disk.boot_media = true;
    }
  }
}

}  // namespace corvel_facts
