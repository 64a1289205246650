/*
 * Reshapes VM lists, pool statistics failures, pool configurations and timestamps without touching
 * the host or keeping state between calls. The VM list is read twice for different ends:
 * `vms_for_post` cuts it down for the document, while `vm_snapshots_for_disk_usage` takes the few
 * members that space accounting needs. Only the first leaves out VMs marked as not to be
 * inventoried, so their space is still accounted. Members that are absent or of the wrong type are
 * left out or emptied rather than reported as errors.
 */
#include "corveld-cn-platform/cn_status/status_shaping.hpp"

#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "corvel-base/time.hpp"
#include "corveld-cn-platform/vesprix/quarn.hpp"

namespace corvel::cn_platform {
namespace {

constexpr std::string_view MANAGED_PREFIX = "corveld:";

/// What the control plane reads of a VM, in this order.
constexpr std::string_view POSTED_FIELDS[] = {
    "alias",   "autoboot",          "boot_timestamp", "brand",
    "cpu_cap", "internal_metadata", "last_modified",  "max_physical_memory",
    "nics",    "owner_uuid",        "quota",          "state",
    "uuid",    "zone_state",        "zoneid"};

/// The years of the calendar that a date may name.
constexpr int64_t FIRST_YEAR = -262'143;
constexpr int64_t LAST_YEAR = 262'142;

// An absent member and one that is not text both give nothing; the text is copied and does not
// depend on `vm`.
std::optional<std::string> text_member(const record::Value& vm, std::string_view key) {
  const auto text = vm[key].as_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

// Wider than POSTED_FIELDS: "disks" and "zonepath", for instance, serve the disk usage and are not
// posted. A field added to POSTED_FIELDS belongs here too, or the tool is not asked for it.
const std::vector<std::string>& vm_fields() {
  static const std::vector<std::string> fields{"alias",
                                               "autoboot",
                                               "boot_timestamp",
                                               "brand",
                                               "cpu_cap",
                                               "disks",
                                               "do_not_inventory",
                                               "internal_metadata",
                                               "last_modified",
                                               "max_physical_memory",
                                               "nics",
                                               "owner_uuid",
                                               "quota",
                                               "state",
                                               "uuid",
                                               "zone_state",
                                               "zoneid",
                                               "zonename",
                                               "zonepath"};
  return fields;
}

record::Object vms_for_post(const record::Array& vms) {
  record::Object posted;
  for (const auto& vm : vms) {
    if (is_do_not_inventory(vm)) continue;
    const auto uuid = vm["uuid"].as_string();
    if (!uuid) continue;
    record::Object kept;
    for (const auto key : POSTED_FIELDS) {
      // A member that the VM lacks stays absent from the post instead of becoming null.
      const record::Value* value = vm.find(key);
      if (!value) continue;
      // Metadata is never posted whole: just the managed keys pass, and a value that is not an
      // object becomes an empty one.
      if (key == "internal_metadata") {
        const auto* metadata = value->as_object();
        kept.set(key, metadata ? managed_identity_only(*metadata) : record::Object());
      } else {
        kept.set(key, *value);
      }
    }
    posted.set(*uuid, std::move(kept));
  }
  return posted;
}

record::Object managed_identity_only(const record::Object& metadata) {
  record::Object kept;
  for (const auto& [key, value] : metadata) {
    if (key.starts_with(MANAGED_PREFIX)) kept.set(key, value);
  }
  return kept;
}

std::optional<record::Array> pool_failures_field(const PoolSnapshot& snapshot) {
  const auto failures = snapshot.failures();
  if (failures.empty()) return std::nullopt;
  record::Array field;
  for (const auto& f : failures) {
    // A failure recorded without a pool keeps its "pool" key, with null.
    field.emplace_back(record::Object{
        {"pool", f.pool ? record::Value(*f.pool) : record::Value(nullptr)},
        {"command", f.command},
        {"consecutive", record::Value::natural(f.failure.consecutive)},
        {"since", f.failure.since.to_rfc3339()},
        {"error", f.failure.error},
    });
  }
  return field;
}

void assign_pool_membership(std::vector<DiskHealth>& disks, const std::vector<PoolStatus>& pools) {
  // These views, and those in `membership`, borrow from `disks` and `pools`, so neither may be
  // resized or have its names changed before the last loop ends.
  std::unordered_set<std::string_view> names;
  for (const auto& disk : disks) names.insert(disk.device);

  std::unordered_map<std::string_view, std::pair<std::string_view, std::optional<std::string>>>
      membership;
  for (const auto& pool : pools) {
    // The latest depth 1 entry that is not a known disk, taken as the group of the deeper disks
    // after it. With "mirror-0" at depth 1 and "c0t0d0" at depth 2, the disk gets the vdev
    // "mirror-0". An unknown entry at depth 2 or more leaves the group as it is.
    std::optional<std::string> vdev;
    for (const auto& device : pool.devices) {
      if (names.contains(device.name)) {
        if (device.depth >= 2) {
          // A disk named more than once takes the last place found, across pools too.
          membership.insert_or_assign(device.name, std::pair{std::string_view(pool.name), vdev});
        } else {
          membership.insert_or_assign(device.name,
                                      std::pair{std::string_view(pool.name), std::nullopt});
          // A disk at this level stands by itself and ends the group before it; otherwise a deeper
          // disk that follows could inherit the wrong vdev.
          vdev.reset();
        }
      } else if (device.depth == 1) {
        vdev = device.name;
      }
    }
  }
  for (auto& disk : disks) {
    const auto found = membership.find(disk.device);
    if (found == membership.end()) continue;
    disk.pool = std::string(found->second.first);
    disk.vdev = found->second.second;
  }
}

std::vector<VmSnapshot> vm_snapshots_for_disk_usage(const record::Array& vms) {
  std::vector<VmSnapshot> snapshots;
  for (const auto& vm : vms) {
    const auto uuid_text = vm["uuid"].as_string();
    if (!uuid_text) continue;
    // Stricter than `vms_for_post`, which accepts whatever text the uuid holds; here it must
    // parse.
    const auto uuid = Uuid::parse(*uuid_text);
    if (!uuid) continue;
    VmSnapshot snapshot{
        .uuid = *uuid, .brand = text_member(vm, "brand"), .zonepath = text_member(vm, "zonepath")};
    if (const auto* disks = vm["disks"].as_array()) {
      for (const auto& disk : *disks) {
        if (const auto path = disk["path"].as_string()) snapshot.disks.emplace_back(*path);
      }
    }
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

std::optional<std::string> unix_seconds_to_rfc3339(int64_t seconds) {
  constexpr int64_t DAY = 86'400;
  // Division truncates towards zero, so a negative remainder takes one more day off. For -1 second
  // this gives day -1 and, below, second 86,399 of it: 1969-12-31 at 23:59:59.
  const int64_t days = seconds / DAY - (seconds % DAY < 0 ? 1 : 0);
  // 1970-01-01 is day 719,163 when 0001-01-01 is day 1. The limit to 32 bits comes before the
  // conversion to a date and also keeps `days * DAY` below from overflowing.
  const int64_t from_year_one = days + 719'163;
  if (from_year_one > std::numeric_limits<int32_t>::max() ||
      from_year_one < std::numeric_limits<int32_t>::min()) {
    return std::nullopt;
  }
  const Date date = Date::from_days(days);
  if (date.year < FIRST_YEAR || date.year > LAST_YEAR) return std::nullopt;
  const int64_t of_day = seconds - days * DAY;
  return Time::from_civil(date, static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
                          static_cast<int>(of_day % 60))
      .to_rfc3339();
}

}  // namespace corvel::cn_platform
